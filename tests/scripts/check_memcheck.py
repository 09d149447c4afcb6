#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A helper under memcheck, given the pair machine-id sends and the same one
bit off: no error, not one byte left allocated and no descriptor left open
at exit but the three standard ones. The run starts with only those three
(subprocess closes the rest), whatever the test runner leaves open: some
valgrind versions count every inherited descriptor as the program's leak,
others count none, and neither is what the program itself did. The report
goes to stderr, where the program writes nothing, so that no log file is
open. Each failure named, exit status 1.

usage: check_memcheck.py VALGRIND MACHINE_ID CHALLENGE TOOL
"""
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import pair, run  # noqa: E402

# What a clean report says: one of each row's words.
CLEAN = (("ERROR SUMMARY: 0 errors",), ("All heap blocks were freed", "no leaks are possible"),
         ("FILE DESCRIPTORS: 3 open (3 std) at exit",))


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    valgrind, machine_id, challenge, tool = argv[1:]
    accepted, refused = pair(machine_id, challenge)
    problems = []
    for name, args in (("refused", refused), ("accepted", accepted)):
        status, _, log = run([valgrind, "--tool=memcheck", "--error-exitcode=99",
                              "--leak-check=full", "--show-leak-kinds=all",
                              "--errors-for-leak-kinds=all", "--track-fds=yes", "--log-fd=2",
                              tool, *args], timeout=600)
        if status != 0 or not all(any(words in log for words in row) for row in CLEAN):
            problems.append(f"{tool} {' '.join(args)} ({name}), status {status}:\n{log}")
    return report(f"{tool} under memcheck", problems,
                  "refused and accepted: 0 errors, all heap blocks freed, no descriptor left open")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
