#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The native programs and shared libraries are hardened, read from their
bytes (elf.py): position-independent (a program a PIE, a library, named by
its SONAME, without text relocations), full RELRO and a stack that is not
executable; the programs named as having a buffer guard it, and every
compile of the tools' sources asks for stack protection. Each failure
named, exit status 1.

usage: check_elf.py PROGRAMS CANARY_PROGRAMS [COMPILE_COMMANDS TOOL_DIRS]
  PROGRAMS, CANARY_PROGRAMS (file names), TOOL_DIRS (folders whose objects
  are the tools'): files of one a line; COMPILE_COMMANDS: the tree's
  compile_commands.json.
"""
import json
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import elf  # noqa: E402
from report import report  # noqa: E402


def lines(path):
    with open(path) as f:
        return [line for line in f.read().splitlines() if line]


def compile_problems(compile_commands, tool_dirs):
    """Every compile of a tool's source with -fstack-protector-strong, and at least one."""
    with open(compile_commands) as f:
        commands = json.load(f)
    problems, units = [], 0
    for entry in commands:
        # Where the object goes tells whose it is, whatever the generator.
        output = re.search(r" -o ([^ ]+)", entry["command"])
        if not output:
            continue
        target = os.path.normpath(os.path.join(entry["directory"], output.group(1)))
        if any(target.startswith(os.path.normpath(d) + os.sep) for d in tool_dirs):
            units += 1
            if not re.search(r" -fstack-protector-strong( |$)", entry["command"]):
                problems.append(f"{entry['file']} is compiled without stack protection: "
                                f"{entry['command']}")
    if units == 0:
        problems.append(f"no tool sources found in {compile_commands}")
    return problems


def hardening_problems(path, canary):
    """What keeps the ELF file at path from being hardened; and what it is."""
    image = elf.Elf(path)
    problems = []
    if image.has_dynamic(elf.DT_SONAME):
        kind = "shared library"
        textrel = (image.has_dynamic(elf.DT_TEXTREL)
                   or image.dynamic_value(elf.DT_FLAGS) & elf.DF_TEXTREL)
        if image.type != elf.ET_DYN or textrel:
            problems.append("not position-independent")
    else:
        kind = "PIE"
        if image.type != elf.ET_DYN or not image.dynamic_value(elf.DT_FLAGS_1) & elf.DF_1_PIE:
            problems.append("not position-independent")
    if not image.segment(elf.PT_GNU_RELRO) or not image.dynamic_value(elf.DT_FLAGS) & elf.DF_BIND_NOW:
        problems.append("no full RELRO")
    stack = image.segment(elf.PT_GNU_STACK)
    if not stack or stack[1] != 6:  # read and write, not execute
        problems.append("executable or missing GNU_STACK")
    if canary and "__stack_chk_fail" not in image.symbol_names():
        problems.append("no stack protector in a program with a buffer")
    return problems, kind


def main(argv):
    if len(argv) not in (3, 5):
        sys.exit(__doc__)
    canary_programs = lines(argv[2])
    status = 0
    if len(argv) == 5:
        status = report(argv[3], compile_problems(argv[3], lines(argv[4])),
                        "every tool source compiled with -fstack-protector-strong")
    for program in lines(argv[1]):
        name = os.path.basename(program)
        problems, kind = hardening_problems(program, name in canary_programs)
        status |= report(program, problems, f"{name}: {kind}, full RELRO, non-executable stack")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
