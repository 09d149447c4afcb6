#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Visual Studio libraries link into a program of MSVC's ABI with nothing
of mingw's runtime or libgcc, read from their objects' bytes
(tests/scripts/pe.py): every undefined symbol of every object is defined by
one of the libraries, or is a function of a system DLL or of the C runtime
that a .def file of tests/msvc/lib names (kernel32.def, bcrypt.def,
vcruntime140.def, ucrtbase.def), or a name of the C runtime's static part
(crt-static.txt); none names a library to link by default. Each object is
COFF for the architecture, built as Visual Studio's release defaults build
it: marked SafeSEH-compatible when 32-bit (@feat.00 bit 0) and instrumented
for Control Flow Guard (bit 11), with its debug information inside it (a
.debug$S section); and each library's functions guard their stack with the
/GS cookie. Every external name they define is the project's
(machine_id_...), or a string literal's, which MSVC's ABI names by its bytes
(??_C@...) for the linker to merge with its copies. Each failure named,
exit status 1.

usage: check_symbols.py x86|x64 STATIC_NAMES DEF... -- LIBRARY...
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import pe  # noqa: E402
from report import report  # noqa: E402

SAFE_SEH, GUARD_CF = 0x1, 0x800


def decorated(name, arch):
    """A C name as the architecture's symbol: i386 prefixes "_"; x64 has no
    stdcall or fastcall, so no "@bytes" either (a fastcall name,
    "@name@bytes", is written as i386 has it)."""
    fastcall = re.fullmatch(r"@(.+)@[0-9]+", name)
    if fastcall:
        return name if arch == "x86" else fastcall.group(1)
    return "_" + name if arch == "x86" else re.sub(r"@[0-9]+$", "", name)


def allowed_names(arch, static_names, defs):
    """What a Visual Studio program links for the libraries: the .def files'
    exports and the C runtime's static names, as symbols."""
    names = []
    for path in defs:
        in_exports = False
        with open(path) as f:
            for line in f:
                line = line.strip()
                if line.startswith("EXPORTS"):
                    in_exports = True
                elif in_exports and re.match(r"[A-Za-z_]", line):
                    names.append(line.split()[0])
    with open(static_names) as f:
        names += [line.strip() for line in f if re.match(r"[A-Za-z_@]", line)]
    return {decorated(name, arch) for name in names}


def main(argv):
    if len(argv) < 5 or "--" not in argv or argv[1] not in pe.COFF_MACHINES:
        sys.exit(__doc__)
    arch, static_names = argv[1], argv[2]
    split = argv.index("--")
    defs, libraries = argv[3:split], argv[split + 1:]
    allowed = allowed_names(arch, static_names, defs)
    objects = {library: pe.library_objects(library) for library in libraries}
    prefix = decorated("machine_id_", arch)
    cookie = decorated("__security_cookie", arch)
    problems, defined, references = [], set(), 0
    for library, members in objects.items():
        for member in members:
            for name in member.defined():
                defined.add(name)
                if not name.startswith((prefix, "??_C@")):
                    problems.append(f"{library} defines {name}")
    for library, members in objects.items():
        machines = {member.machine for member in members}
        if machines != {pe.COFF_MACHINES[arch]}:
            problems.append(f"{library}: objects for machines {sorted(map(hex, machines))}, "
                            f"not {arch}")
        # No C runtime named: the program's runtime setting (/MD, /MT) chooses.
        named = sorted({d for m in members for d in re.findall(r"[/-]defaultlib:\S+",
                                                                  m.directives, re.IGNORECASE)})
        if named:
            problems.append(f"{library} names libraries to link: {' '.join(named)}")
        guarded = False
        for member in members:
            features = member.features()
            if arch == "x86" and not features & SAFE_SEH:
                problems.append(f"{member.name}: not marked SafeSEH-compatible")
            if not features & GUARD_CF:
                problems.append(f"{member.name}: not built for Control Flow Guard (/guard:cf)")
            if ".debug$S" not in member.sections:
                problems.append(f"{member.name}: no debug information inside it (/Z7)")
            for name in member.undefined():
                references += 1
                called = name[len("__imp_"):] if name.startswith("__imp_") else name
                if name not in defined and called not in allowed:
                    problems.append(f"{member.name} refers to {name}")
                guarded = guarded or name == cookie
        if not guarded:
            problems.append(f"{library}: no function guards its stack (/GS: {cookie})")
    count = sum(len(members) for members in objects.values())
    if count == 0 or references == 0:
        problems.append(f"{count} objects, {references} undefined symbols in {libraries}")
    return report("the Visual Studio libraries need what no Visual Studio program links", problems,
                  f"{count} objects, {references} undefined symbols: each the libraries' own, "
                  "a system DLL's, or the C runtime's")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
