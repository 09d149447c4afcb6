#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Each shared library's export list (caller/shared.cmake, which the export
checks hold the files to) is exactly the functions its header declares
(MACHINE_ID_CALL name), the wide forms on Windows alone: none of the
header's calls is missing, and no call the header no longer has (a
compiled-key call that became machine_id_caller.h's) is exported. Each
failure named, exit status 1.

usage: check_header_exports.py [--windows] --library HEADER NAME... [--library ...]
"""
import argparse
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402


def declared(header, windows):
    """The functions header declares, sorted; the wide forms on Windows alone."""
    with open(header) as f:
        names = re.findall(r"MACHINE_ID_CALL[ \n]+(machine_id_[a-z_0-9]+)\(", f.read())
    return sorted(name for name in names if windows or not name.endswith("_w"))


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--library", nargs="+", action="append", required=True,
                        metavar=("HEADER", "NAME"))
    args = parser.parse_args(argv[1:])
    problems = []
    for header, *exports in args.library:
        functions = declared(header, args.windows)
        if functions != sorted(exports):
            problems.append(f"{header} declares {functions}\n    its library exports "
                            f"{sorted(exports)}")
    return report("export lists and headers disagree", problems,
                  "the export lists are the headers' functions")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
