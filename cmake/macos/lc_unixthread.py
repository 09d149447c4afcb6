#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Rewrites a thin x86-64 Mach-O executable to start through LC_UNIXTHREAD.

The linker writes LC_MAIN, which the loader of macOS 10.7 does not know. The
command is replaced in place by an LC_UNIXTHREAD whose instruction pointer is
the same entry; the later load commands move up into the header padding.

usage: lc_unixthread.py IN OUT
"""
import struct
import sys

MH_MAGIC_64 = 0xFEEDFACF
CPU_TYPE_X86_64 = 0x01000007
LC_SEGMENT_64 = 0x19
LC_MAIN = 0x80000028
LC_UNIXTHREAD = 0x5
LC_CODE_SIGNATURE = 0x1D
X86_THREAD_STATE64 = 4
STATE_REGISTERS = 21  # rax ... gs, 64 bits each
RIP = 16              # the instruction pointer's place among them


def fail(message):
    sys.exit("lc_unixthread: " + message)


def main():
    if len(sys.argv) != 3:
        fail("usage: lc_unixthread.py IN OUT")
    data = bytearray(open(sys.argv[1], "rb").read())
    magic, cputype, _, _, ncmds, sizeofcmds, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
    if magic != MH_MAGIC_64 or cputype != CPU_TYPE_X86_64:
        fail("not a thin x86-64 Mach-O file")
    header = 32
    text_vmaddr = None
    first_section = len(data)
    main_at = entryoff = None
    at = header
    for _ in range(ncmds):
        cmd, cmdsize = struct.unpack_from("<II", data, at)
        if cmd == LC_SEGMENT_64:
            segname = data[at + 8:at + 24].rstrip(b"\0")
            vmaddr, _, _, _, _, _, nsects, _ = struct.unpack_from("<QQQQiiII", data, at + 24)
            if segname == b"__TEXT":
                text_vmaddr = vmaddr
            for s in range(nsects):
                offset = struct.unpack_from("<I", data, at + 72 + s * 80 + 48)[0]
                if offset:
                    first_section = min(first_section, offset)
        elif cmd == LC_MAIN:
            main_at = at
            entryoff = struct.unpack_from("<Q", data, at + 8)[0]
        elif cmd == LC_CODE_SIGNATURE:
            fail("signed: rewriting the load commands would break the signature")
        at += cmdsize
    if main_at is None or text_vmaddr is None:
        fail("no LC_MAIN or no __TEXT segment")

    main_size = struct.unpack_from("<I", data, main_at + 4)[0]
    state = [0] * STATE_REGISTERS
    state[RIP] = text_vmaddr + entryoff
    thread = struct.pack("<IIII", LC_UNIXTHREAD, 16 + 8 * STATE_REGISTERS,
                         X86_THREAD_STATE64, 2 * STATE_REGISTERS)
    thread += struct.pack("<%dQ" % STATE_REGISTERS, *state)
    grown = len(thread) - main_size
    end = header + sizeofcmds
    if end + grown > first_section or any(data[end:end + grown]):
        fail("no room in the header padding: link with a larger -headerpad")

    commands = data[header:end]
    rel = main_at - header
    commands = commands[:rel] + thread + commands[rel + main_size:]
    data[header:header + len(commands)] = commands
    struct.pack_into("<I", data, 20, sizeofcmds + grown)
    open(sys.argv[2], "wb").write(data)


main()
