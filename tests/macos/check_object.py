#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The macOS platform layer cannot be linked or run here, but it compiles
without an SDK: it must give an x86-64 Mach-O object for macOS 10.7 whose
undefined symbols are exactly the platform operations it uses (read through
tests/scripts/macho.py). Each failure named, exit status 1.

usage: check_object.py CLANG SOURCE INCLUDE_DIR OBJECT
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import macho  # noqa: E402
from report import report  # noqa: E402

EXPECTED = sorted(["_IOObjectRelease", "_IORegistryEntryFromPath", "_IORegistryEntryGetProperty",
                   "___stdoutp", "_fputs", "_kIOMasterPortDefault",
                   "_objc_getClass", "_objc_msgSend", "_sel_registerName"])


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    clang, source, include_dir, path = argv[1:]
    run = subprocess.run([clang, "--target=x86_64-apple-macosx10.7", "-ffreestanding",
                          "-nostdinc++", "-std=c++20", "-fno-exceptions", "-fno-rtti",
                          "-fstack-protector-strong", "-Os", "-Wall", "-Wextra", "-Wpedantic",
                          "-Wconversion", "-Wsign-conversion", "-Werror", "-I", include_dir,
                          "-c", source, "-o", path], capture_output=True, text=True)
    if run.returncode:
        print(f"compiling {source} for macOS 10.7 failed:\n{run.stderr}")
        return 1
    with open(path, "rb") as f:
        image = f.read()
    problems = []
    magic, arch, filetype = macho.header(image)
    if magic != 0xFEEDFACF or arch != "x86_64" or filetype != macho.MH_OBJECT:
        problems.append(f"is not a 64-bit x86-64 object ({magic:#x}, {arch}, file type {filetype})")
    if macho.minimum(image) != (10, 7):
        problems.append(f"is for macOS {macho.minimum(image)}, not 10.7")
    undefined = sorted(name for name, defined in macho.symbols(image) if not defined)
    if undefined != EXPECTED:
        problems.append(f"imports {undefined}, not {EXPECTED}")
    return report(path, problems, f"x86-64 Mach-O for macOS 10.7; imports {undefined}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
