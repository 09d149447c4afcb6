#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every external symbol the libraries define carries the project's
prefix (after the platform's decoration: i386 Windows and Mach-O prefix C
names with an underscore), so that no name of a calling program can replace
one of the library's, or clash with it. Read from the archives' objects
(ELF, COFF, or a universal file's Mach-O slices: each slice); each failure
named, exit status 1.

usage: check_symbols.py [--decoration=_] LIBRARY...
"""
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import archive  # noqa: E402
import elf  # noqa: E402
import macho  # noqa: E402
import pe  # noqa: E402
from report import report  # noqa: E402


def defined_names(path):
    """Each external name the library at path defines, as (slice, name); the
    slice "-" for a file of one architecture."""
    with open(path, "rb") as f:
        data = f.read()
    found = []
    if macho.is_universal(data):
        for arch, image in macho.slices(data):
            for _, body in archive.members(image):
                found += [(arch, name) for name, defined in macho.symbols(body) if defined]
        return found
    for name, body in archive.members(data):
        if body[:4] == b"\x7fELF":
            symbols = elf.Elf(name, body).external_symbols()
            found += [("-", symbol) for symbol, defined in symbols if defined]
        else:
            found += [("-", symbol) for symbol in pe.CoffObject(name, body).defined()]
    return found


def main(argv):
    decoration = ""
    libraries = argv[1:]
    if libraries and libraries[0].startswith("--decoration="):
        decoration = libraries.pop(0).split("=", 1)[1]
    if not libraries:
        sys.exit(__doc__)
    prefix = decoration + "machine_id_"
    status = 0
    for library in libraries:
        names = defined_names(library)
        others = [f"{arch} {name}" for arch, name in names if not name.startswith(prefix)]
        if not names:
            others = ["no defined symbol found"]
        status |= report(f"{library} defines names without the {prefix} prefix", others,
                         f"{len(names)} external symbols of {library}, each {prefix}...")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
