#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a shared library or plug-in exports, as the system's loader finds
it (an ELF file's dynamic symbols, a PE file's export table, each Mach-O
slice's export trie; read from the bytes by elf.py, pe.py, macho.py): every
NAME, undecorated, and no other name (a plug-in's runtime names aside: for
a file whose NAMEs hold no machine_id_ name, only names with that prefix
count as others); with --soname, the ELF SONAME it carries; with
--install-name, each slice's install name. Each failure named, exit status 1.

usage: check_exports.py [--soname SONAME] [--install-name NAME] [--arch ARCH]...
                        FILE NAME...
  --arch: a slice a universal file must have (all its slices are checked).
"""
import argparse
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import elf  # noqa: E402
import macho  # noqa: E402
import pe  # noqa: E402
from report import report  # noqa: E402


def images(path):
    """Each part of the file at path as (slice, reader): "-" and the ELF or
    PE reader for a file of one architecture, each slice's bytes for a
    universal file."""
    with open(path, "rb") as f:
        data = f.read()
    if macho.is_universal(data):
        return list(macho.slices(data))
    if data[:4] == b"\x7fELF":
        return [("-", elf.Elf(path, data))]
    return [("-", pe.Pe(path))]


def exported(image):
    """The names image exports, undecorated (Mach-O's C names begin with "_")."""
    if isinstance(image, elf.Elf):
        return set(image.exported())
    if isinstance(image, pe.Pe):
        return set(image.exports())
    return {name[1:] if name.startswith("_") else name for name in macho.exports(image)}


def problems_of(parts, expected, args):
    prefix_only = not any(name.startswith("machine_id_") for name in expected)
    problems = []
    archs = [arch for arch, _ in parts]
    problems += [f"no {arch} slice (it has {', '.join(archs)})"
                 for arch in args.arch if arch not in archs]
    for arch, image in parts:
        names = exported(image)
        others = sorted(n for n in names - expected
                        if not prefix_only or n.startswith("machine_id_"))
        missing = sorted(expected - names)
        if others or missing:
            problems.append(f"{arch}: exports besides: {', '.join(others)}; "
                            f"lacks: {', '.join(missing)}")
        if args.install_name is not None:
            identity = macho.dylib_id(image) if isinstance(image, bytes) else None
            if not identity or identity[0] != args.install_name:
                problems.append(f"{arch}: has not the install name {args.install_name}: "
                                f"{identity and identity[0]}")
    if args.soname is not None:
        soname = parts[0][1].soname() if isinstance(parts[0][1], elf.Elf) else None
        if soname != args.soname:
            problems.append(f"has not the SONAME {args.soname}: {soname}")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--soname")
    parser.add_argument("--install-name")
    parser.add_argument("--arch", action="append", default=[])
    parser.add_argument("file")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args(argv[1:])
    expected = set(args.names)
    listed = ", ".join(sorted(expected))
    return report(f"{args.file} does not export exactly {listed}",
                  problems_of(images(args.file), expected, args),
                  f"{args.file} exports exactly: {listed}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
