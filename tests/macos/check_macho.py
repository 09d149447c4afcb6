#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Structural checks of a universal macOS program or library, each failing on its own.

usage: check_macho.py FILE [--libraries NAME...] [--minimum ARCH=X.Y...] [--archive]
                      [--module EXPORT...]

Defaults are platform-uuid's: libSystem, libobjc, IOKit and Foundation;
x86_64 from 10.7, arm64 from 11.0.

- exactly two slices, x86_64 and arm64;
- per slice: PIE and two-level namespace, no chained fixups; the entry kind
  against the minimum version (LC_MAIN needs 10.8: below it LC_UNIXTHREAD,
  entering in __text); the minimum versions (x86_64 10.7, arm64 11.0); the
  libraries loaded; for each imported symbol the library it binds to (the
  bind tables read from the bytes, tests/scripts/macho.py);
- the arm64 code signature: an ad-hoc code directory that names the
  program by its file's name, whose page hashes, recomputed here, match.
With --module, FILE is a module a host process loads (a Node.js add-on):
no entry and no PIE flag, its exports exactly those named, and the names
it leaves to the process (flat-namespace binds) Node-API's alone.
With --archive, FILE is a static library: exactly the two slices, each an
archive with a symbol table whose every object is built for its slice's
minimum version.
"""
import argparse
import hashlib
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from archive import members  # noqa: E402
from macho import CPU, FLAT_LOOKUP, binds, commands, exports, slices, version  # noqa: E402
from macho import minimum as object_minimum  # noqa: E402

LC_SEGMENT_64, LC_UNIXTHREAD, LC_LOAD_DYLIB, LC_CODE_SIGNATURE = 0x19, 0x5, 0xC, 0x1D
LC_VERSION_MIN_MACOSX, LC_BUILD_VERSION, LC_MAIN = 0x24, 0x32, 0x80000028
LC_DYLD_CHAINED_FIXUPS = 0x80000034
LOAD_KINDS = {0xC, 0x80000018, 0x8000001F, 0x80000023}
MH_TWOLEVEL, MH_PIE = 0x80, 0x200000

LIBSYSTEM = "/usr/lib/libSystem.B.dylib"
LIBOBJC = "/usr/lib/libobjc.A.dylib"
IOKIT = "/System/Library/Frameworks/IOKit.framework/Versions/A/IOKit"
FOUNDATION = "/System/Library/Frameworks/Foundation.framework/Versions/C/Foundation"
SHORT = {"libSystem": LIBSYSTEM, "libobjc": LIBOBJC, "IOKit": IOKIT, "Foundation": FOUNDATION}
MINIMUM = {"x86_64": (10, 7), "arm64": (11, 0)}
IDENTIFIER = None  # what codesign and the system's logs call the program: its file's name

problems = []


def check(ok, message):
    if not ok:
        problems.append(message)


def expected_library(symbol):
    if symbol.startswith(("_objc_", "_sel_")):
        return LIBOBJC
    if symbol.startswith("_IO") or symbol == "_kIOMasterPortDefault":
        return IOKIT
    return LIBSYSTEM


def check_signature(arch, image, blob_at, blob_size):
    blob = image[blob_at:blob_at + blob_size]
    magic, _, count = struct.unpack_from(">III", blob, 0)
    check(magic == 0xFADE0CC0, f"{arch}: the signature is not an embedded signature")
    directory = None
    for i in range(count):
        kind, offset = struct.unpack_from(">II", blob, 12 + 8 * i)
        if kind == 0:
            directory = offset
    if directory is None:
        problems.append(f"{arch}: the signature has no code directory")
        return
    (magic, _, _, flags, hash_offset, ident_offset, _, code_slots, code_limit, hash_size, hash_type,
     _, page_log) = struct.unpack_from(">IIIIIIIIIBBBB", blob, directory)
    check(magic == 0xFADE0C02, f"{arch}: bad code directory")
    identifier = blob[directory + ident_offset:].split(b"\0")[0].decode(errors="replace")
    check(identifier == IDENTIFIER, f"{arch}: signed as {identifier!r}, not {IDENTIFIER!r}")
    check(flags & 0x2, f"{arch}: not signed ad hoc (flags {flags:#x})")
    check(hash_type == 2 and hash_size == 32, f"{arch}: the page hashes are not SHA-256")
    check(code_limit == blob_at, f"{arch}: the signature does not cover the file up to itself")
    page = 1 << page_log
    check(code_slots == (code_limit + page - 1) // page, f"{arch}: wrong number of page hashes")
    for i in range(code_slots):
        want = blob[directory + hash_offset + 32 * i:directory + hash_offset + 32 * (i + 1)]
        got = hashlib.sha256(image[i * page:min((i + 1) * page, code_limit)]).digest()
        if want != got:
            problems.append(f"{arch}: page {i} hash does not match")
            break


def check_archive_slice(arch, archive):
    objects, symbol_table = 0, False
    for name, body in members(archive, symbol_tables=True):
        if name.startswith("/"):
            problems.append(f"{arch}: a GNU-format archive ({name!r}), which Apple's linker does not read")
            return
        if name.startswith("__.SYMDEF"):
            symbol_table = True
            continue
        objects += 1
        magic, cputype, _, filetype = struct.unpack_from("<IiiI", body, 0)
        check(magic == 0xFEEDFACF and CPU.get(cputype) == arch and filetype == 1,
              f"{arch}: {name} is not a 64-bit {arch} object")
        minimum = object_minimum(body)
        check(minimum == MINIMUM[arch], f"{arch}: {name} is for {minimum}, not {MINIMUM[arch]}")
    check(objects > 0, f"{arch}: no objects")
    check(symbol_table, f"{arch}: no symbol table, which the linker needs")


def check_slice(arch, image):
    _, _, _, _, _, _, flags = struct.unpack_from("<IiiIIII", image, 0)
    check(MODULE is not None or flags & MH_PIE, f"{arch}: not PIE")
    check(flags & MH_TWOLEVEL, f"{arch}: not two-level namespace")
    minimum, entries, libraries, text, entry_rip, signature = None, [], [], None, None, None
    for cmd, body in commands(image):
        if cmd == LC_VERSION_MIN_MACOSX:
            minimum = version(struct.unpack_from("<I", body, 8)[0])
        elif cmd == LC_BUILD_VERSION:
            platform, minos = struct.unpack_from("<II", body, 8)
            check(platform == 1, f"{arch}: built for platform {platform}, not macOS")
            minimum = version(minos)
        elif cmd in (LC_MAIN, LC_UNIXTHREAD):
            entries.append(cmd)
            if cmd == LC_UNIXTHREAD:
                entry_rip = struct.unpack_from("<Q", body, 16 + 16 * 8)[0]
        elif cmd in LOAD_KINDS:
            name_at, = struct.unpack_from("<I", body, 8)
            libraries.append(body[name_at:].split(b"\0")[0].decode())
        elif cmd == LC_DYLD_CHAINED_FIXUPS:
            problems.append(f"{arch}: chained fixups, which macOS before 12 cannot load")
        elif cmd == LC_CODE_SIGNATURE:
            signature = struct.unpack_from("<II", body, 8)
        elif cmd == LC_SEGMENT_64 and body[8:24].rstrip(b"\0") == b"__TEXT":
            for s in range(struct.unpack_from("<I", body, 64)[0]):
                section = body[72 + 80 * s:72 + 80 * (s + 1)]
                if section[0:16].rstrip(b"\0") == b"__text":
                    text = struct.unpack_from("<QQ", section, 32)

    check(minimum == MINIMUM[arch], f"{arch}: minimum version {minimum}, not {MINIMUM[arch]}")
    check(len(entries) == (0 if MODULE is not None else 1), f"{arch}: {len(entries)} entry commands")
    if entries and minimum is not None:
        if minimum < (10, 8):
            check(entries[0] == LC_UNIXTHREAD, f"{arch}: LC_MAIN, which {minimum} cannot start")
            check(text is not None and text[0] <= (entry_rip or 0) < text[0] + text[1],
                  f"{arch}: the thread does not start in __text")
    check(sorted(libraries) == sorted(LIBRARIES), f"{arch}: loads {libraries}, not {LIBRARIES}")

    imported = 0
    for symbol, ordinal in binds(image):
        if ordinal == FLAT_LOOKUP:
            check(MODULE is not None and symbol.startswith(("_napi_", "_node_api_")),
                  f"{arch}: {symbol} is looked up in the process, not bound to a library")
        elif 1 <= ordinal <= len(libraries):
            library = libraries[ordinal - 1]
            imported += 1
            check(library == expected_library(symbol) and library in LIBRARIES,
                  f"{arch}: {symbol} binds to {library}, not {expected_library(symbol)}")
        else:
            problems.append(f"{arch}: {symbol} binds to no library it loads (ordinal {ordinal})")
    check(imported > 0, f"{arch}: no imports found in the bind tables")
    if MODULE is not None:
        exported = sorted(exports(image))
        check(exported == sorted(MODULE), f"{arch}: exports {exported}, not {sorted(MODULE)}")

    if arch == "arm64":
        if signature is None:
            problems.append("arm64: not signed (Apple silicon runs no unsigned code)")
        else:
            check_signature(arch, image, *signature)


LIBRARIES = [LIBSYSTEM, LIBOBJC, IOKIT, FOUNDATION]
MODULE = None  # with --module: the names it exports


def main():
    global LIBRARIES, IDENTIFIER, MODULE
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("file")
    parser.add_argument("--libraries", nargs="+", choices=sorted(SHORT))
    parser.add_argument("--module", nargs="+")
    parser.add_argument("--minimum", nargs="+", default=[])
    parser.add_argument("--archive", action="store_true")
    args = parser.parse_args()
    path, archive = args.file, args.archive
    IDENTIFIER = os.path.basename(path)
    if args.libraries:
        LIBRARIES = [SHORT[name] for name in args.libraries]
    if args.module:
        MODULE = ["_" + name for name in args.module]
    for item in args.minimum:
        arch, minimum = item.split("=")
        MINIMUM[arch] = tuple(int(part) for part in minimum.split("."))
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\xca\xfe\xba\xbe":
        sys.exit("not a universal file")
    found = dict(slices(data))
    check(sorted(found) == ["arm64", "x86_64"], f"slices {sorted(found)}, not arm64 and x86_64")
    for arch in ("x86_64", "arm64"):
        if arch in found:
            if archive:
                check_archive_slice(arch, found[arch])
            else:
                check_slice(arch, found[arch])
    if problems:
        sys.exit("\n".join(problems))
    if archive:
        print(f"two slices of objects for {MINIMUM}, each with its symbol table")
    else:
        print("two slices; entries, minimum versions, libraries and binds as they must be; "
              f"arm64 signed as {IDENTIFIER}, its page hashes match")


main()
