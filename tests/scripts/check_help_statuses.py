#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""machine-id --help's exit-status lines against the header's status enum
(statuses.py): each status by its number and the words of its name, and no
number below 64 that the header does not have. Each failure named, exit
status 1.

usage: check_help_statuses.py HEADER COMMAND...
  COMMAND: machine-id, after its emulator where it has one.
"""
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from statuses import statuses  # noqa: E402


def helped(command):
    """What machine-id --help says of each exit status, by number."""
    run = subprocess.run([*command, "--help"], capture_output=True, text=True)
    if run.returncode:
        sys.exit(f"machine-id --help exited {run.returncode}:\n{run.stderr}")
    # "Exit status: 0 identifier read, 1 refused, ...,\n4 too long, ... written."
    start = run.stdout.find("Exit status: ")
    if start < 0:
        sys.exit(f"machine-id --help has no exit-status lines:\n{run.stdout}")
    lines = re.sub(r"\. *$", "", run.stdout[start + 13:].replace("\n", " "))
    said = {}
    for entry in lines.split(", "):
        match = re.fullmatch(r"([0-9]+) (.+)", entry)
        if not match:
            sys.exit(f"not an exit status: \"{entry}\" in\n{run.stdout}")
        said[int(match.group(1))] = match.group(2)
    return said


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    header, said = argv[1], helped(argv[2:])
    defined = statuses(header)
    if not defined:
        sys.exit(f"no statuses in {header}")
    problems = []
    for name, number in defined:
        words = name.removeprefix("machine_id_").replace("_", " ")
        if number not in said:
            problems.append(f"{name} = {number}: no exit status {number}")
        elif f" {words} " not in f" {said[number]} ":
            problems.append(f"{name} = {number}: exit status {number} is \"{said[number]}\"")
    numbers = {number for _, number in defined}
    problems += [f"exit status {number} (\"{words}\") is no status of the header"
                 for number, words in said.items() if number < 64 and number not in numbers]
    return report(f"machine-id --help and {header} disagree", problems,
                  f"{len(defined)} statuses agree")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
