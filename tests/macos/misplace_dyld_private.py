#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Copies an x86-64 Mach-O program with its stub helper's first instruction,
leaq __dyld_private(%rip), %r11, made to load its own address instead: in
__TEXT, which is not writable, so not the program's __dyld_private.

usage: misplace_dyld_private.py PROGRAM COPY"""

import re
import sys

# leaq disp32(%rip), %r11; pushq %r11; jmpq *disp32(%rip): the helper's head.
HEAD = re.compile(rb"\x4c\x8d\x1d(....)\x41\x53\xff\x25", re.DOTALL)


def main(program, copy):
    data = bytearray(open(program, "rb").read())
    heads = list(HEAD.finditer(data))
    if len(heads) != 1:
        sys.exit(f"{program}: {len(heads)} stub helper heads, not one")
    # The displacement counts from the end of the 7-byte instruction.
    data[heads[0].start(1):heads[0].end(1)] = (-7).to_bytes(4, "little", signed=True)
    open(copy, "wb").write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
