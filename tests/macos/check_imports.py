#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A universal library's slices import, beside what another library of the
kit defines or imports, exactly the names given: each of them, and no other.
Read from the archives' objects (tests/scripts/macho.py); each failure
named, exit status 1.

usage: check_imports.py LIBRARY BESIDE NAME...
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import archive  # noqa: E402
import macho  # noqa: E402
from report import report  # noqa: E402


def slice_symbols(path):
    """Each slice's (defined, undefined) external names."""
    with open(path, "rb") as f:
        data = f.read()
    found = {}
    for arch, image in macho.slices(data):
        defined, undefined = set(), set()
        for _, body in archive.members(image):
            for name, is_defined in macho.symbols(body):
                (defined if is_defined else undefined).add(name)
        found[arch] = defined, undefined
    return found


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    library, beside, new = argv[1], argv[2], sorted(argv[3:])
    ours, theirs = slice_symbols(library), slice_symbols(beside)
    problems = []
    for arch in ("x86_64", "arm64"):
        if arch not in ours or arch not in theirs:
            problems.append(f"no {arch} slice in both libraries")
            continue
        defined, imported = ours[arch]
        imported = sorted(imported - defined - theirs[arch][0] - theirs[arch][1])
        if imported != new:
            problems.append(f"{arch}: imports {imported} beside the query's, not {new}")
    return report(library, problems, f"{os.path.basename(library)}: both slices import {new} "
                  "beside what the query imports")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
