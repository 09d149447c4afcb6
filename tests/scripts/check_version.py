#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every number this tree reports as its version is the release
CHANGES.md's newest heading names ("## 2.0.0", marked "(not yet released)"
while it is not): the project's, the archives' names (CPackConfig.cmake),
the .pc files, the CMake package's version file, and where the tree has
them the shared libraries' (read from their bytes: an ELF library's file
name carries the release and its SONAME the major; a dylib's name carries
the major, each slice's current version is the release and its
compatibility version the release's major and minor; a DLL's version
resource says the release, in numbers and in words), the header's and the
library's (a program linking the shared library prints both) and
machine-id --version. Each failure named, exit status 1.

usage: check_version.py SOURCE_DIR BUILD_DIR PROJECT_VERSION [--shared LIBRARY...]
                        [--programs VERSION_PROGRAM MACHINE_ID]
"""
import argparse
import glob
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import elf  # noqa: E402
import macho  # noqa: E402
import pe  # noqa: E402
from report import report  # noqa: E402


def newest_release(source_dir):
    """(major, minor, patch) of CHANGES.md's newest heading, as text."""
    with open(os.path.join(source_dir, "CHANGES.md")) as f:
        newest = next((line.rstrip("\n") for line in f if line.startswith("## ")), "")
    match = re.fullmatch(r"## ([0-9]+)\.([0-9]+)\.([0-9]+)( \(not yet released\))?", newest)
    if not match:
        sys.exit(f"CHANGES.md's newest heading, \"{newest}\", names no release x.y.z")
    return match.groups()[:3]


def quoted(path, pattern):
    """The first quoted value of each line of the file at path that begins
    with what the regular expression pattern matches."""
    with open(path) as f:
        return [re.search(r'"([^"]*)"', line).group(1) for line in f if re.match(pattern, line)]


def differ(what, got, wanted):
    """The problem, if got is not wanted, as a list."""
    return [] if got == wanted else [f"{what}: {got!r}, not {wanted!r}"]


def library_problems(path, major, minor, patch):
    """What the shared library at path reports otherwise than the release."""
    name = os.path.basename(path)
    version = f"{major}.{minor}.{patch}"
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"MZ":
        return [f"{name}: {problem}" for problem in pe.version_problems(pe.Pe(path), version,
                                                                         pe.VFT_DLL)]
    if not macho.is_universal(data):
        soname = elf.Elf(path, data).soname() or ""
        return (differ(f"the file {name}", re.sub(r"^.*\.so\.", "", name), version)
                + differ(f"the major of {name}'s SONAME ({soname})",
                         re.sub(r"^.*\.so\.", "", soname), major))
    in_name = re.fullmatch(r"[^.]*\.([^.]*)\.dylib", name)
    problems = differ(f"the major in {name}", in_name and in_name.group(1), major)
    for arch, image in macho.slices(data):
        identity = macho.dylib_id(image)
        if not identity:
            problems.append(f"{name} ({arch}) has no LC_ID_DYLIB")
            continue
        _, current, compatibility = identity
        problems += (differ(f"{name}'s current version ({arch})", dotted(current), version)
                     + differ(f"{name}'s compatibility version ({arch})", dotted(compatibility),
                              f"{major}.{minor}.0"))
    return problems


def dotted(numbers):
    return ".".join(map(str, numbers))


def output(command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("source_dir")
    parser.add_argument("build_dir")
    parser.add_argument("project_version")
    parser.add_argument("--shared", nargs="+", default=[])
    parser.add_argument("--programs", nargs=2, metavar=("VERSION_PROGRAM", "MACHINE_ID"))
    args = parser.parse_args(argv[1:])
    release = newest_release(args.source_dir)
    version = ".".join(release)
    problems = differ("the project's version", args.project_version, version)

    archives = quoted(os.path.join(args.build_dir, "CPackConfig.cmake"),
                      r"set\(CPACK_ARCHIVE_[A-Z_-]+_FILE_NAME ")
    if not archives:
        problems.append("CPackConfig.cmake names no archive")
    for archive in archives:
        got = re.fullmatch(r"machine-id-helpers-(caller-kit-)?([^-]+)-.*", archive)
        problems += differ(f"the archive {archive}", got.group(2) if got else archive, version)
    for library in args.shared:
        problems += library_problems(library, *release)
    pc_files = sorted(glob.glob(os.path.join(args.build_dir, "kit", "*.pc")))
    if not pc_files:
        problems.append(f"no .pc file in {args.build_dir}/kit")
    for pc in pc_files:
        with open(pc) as f:
            got = ";".join(line[9:].rstrip("\n") for line in f if line.startswith("Version: "))
        problems += differ(f"{os.path.basename(pc)}'s Version", got, version)
    config = os.path.join(args.build_dir, "kit", "machine_id_query-config-version.cmake")
    problems += differ("the CMake package's version file",
                       ";".join(quoted(config, r"set\(PACKAGE_VERSION ")), version)
    if args.programs:
        version_program, machine_id = args.programs
        problems += (differ("machine_id_query.h's and machine_id_query_version()'s",
                            output([version_program]), f"header {version}\nlibrary {version}\n")
                     + differ("machine-id --version", output([machine_id, "--version"]),
                              f"machine-id {version}\n"))
    return report(f"CHANGES.md's newest release is {version}; yet", problems,
                  f"every number reported is {version}, CHANGES.md's newest release")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
