#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""scripts/run's calls, against the trees it builds: every section names
what it called, then the challenge, the response that machine-id gives for
that challenge, and a non-empty identifier, in that order. Exits 77, saying
why, where a file the sections call is not built; each failure named, exit
status 1.

usage: check_run_script.py SOURCE_DIR MACHINE_ID SECTIONS FILE...
  MACHINE_ID: the host tree's; FILE: what the sections call, from SOURCE_DIR.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402


def section_problems(lines, machine_id):
    """What keeps the lines from being sections of a title, a challenge, its
    response and an identifier; and how many sections there are."""
    problems, count = [], 0
    for at in range(0, len(lines), 4):
        title, *rest = lines[at:at + 4]
        if title.startswith(" "):
            return problems + [f"a section without a title: [{title}]"], count
        count += 1
        if len(rest) < 3:
            return problems + ["the last section ends before its identifier"], count
        challenge = re.fullmatch(r"  challenge   (-?[0-9]+)", rest[0])
        if not challenge:
            return problems + [f"{title}: [{rest[0]}] where the challenge belongs"], count
        _, pair, _ = run([machine_id, "--pair", challenge.group(1)])
        response = re.sub(r"^  response    (-?[0-9]+)$", r"\1", rest[1])
        if pair.strip() != f"{challenge.group(1)} {response}":
            problems.append(f"{title}: [{rest[1]}] is not the response to {challenge.group(1)} "
                            f"({pair.strip()})")
        if not re.match(r"  identifier  [^ ]", rest[2]):
            problems.append(f"{title}: [{rest[2]}] where a non-empty identifier belongs")
    return problems, count


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    source_dir, machine_id, sections, needs = argv[1], argv[2], int(argv[3]), argv[4:]
    for file in needs:
        if not os.path.exists(os.path.join(source_dir, file)):
            print(f"SKIP: {file} is not built; scripts/run builds it")
            return 77
    status, out, err = run([os.path.join(source_dir, "scripts", "run"), "--no-build"],
                           timeout=300)
    if status != 0:
        sys.exit(f"scripts/run --no-build: status {status}\n{out}\n{err}")
    problems, count = section_problems(out.removesuffix("\n").split("\n"), machine_id)
    if count != sections:
        problems.append(f"{count} sections, not {sections}")
    if problems:
        problems.append(f"its output:\n{out}")
    return report("scripts/run --no-build", problems,
                  f"{count} sections, each with its challenge, the response to it and an "
                  "identifier")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
