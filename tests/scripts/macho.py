# SPDX-License-Identifier: MIT
"""A universal Mach-O file's slices, a slice's load commands, symbols,
exports, binds and dylib identity, read from their bytes, for the macOS
build's checks (tests/macos/check_macho.py, check_symbols.py,
check_exports.py, check_version.py)."""
import struct

CPU = {0x01000007: "x86_64", 0x0100000C: "arm64"}
LC_SYMTAB, LC_ID_DYLIB, LC_VERSION_MIN_MACOSX, LC_BUILD_VERSION = 0x2, 0xD, 0x24, 0x32
LC_DYLD_INFO, LC_DYLD_INFO_ONLY, LC_DYLD_EXPORTS_TRIE = 0x22, 0x80000022, 0x80000033
MH_OBJECT = 1
N_STAB, N_TYPE, N_EXT, N_UNDF = 0xE0, 0x0E, 0x01, 0x0


def is_universal(data):
    return data[:4] == b"\xca\xfe\xba\xbe"


def slices(data):
    """Each slice of a universal file as (architecture, bytes)."""
    magic, count = struct.unpack_from(">II", data, 0)
    if magic != 0xCAFEBABE:
        raise ValueError("not a universal file")
    for i in range(count):
        cputype, _, offset, size, _ = struct.unpack_from(">iiIII", data, 8 + 20 * i)
        yield CPU.get(cputype, hex(cputype)), data[offset:offset + size]


def commands(image):
    """Each load command of a 64-bit image as (command, bytes)."""
    ncmds, = struct.unpack_from("<I", image, 16)
    at = 32
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", image, at)
        yield cmd, image[at:at + size]
        at += size


def symbols(image):
    """The external symbols of a 64-bit image as (name, defined)."""
    found = []
    for cmd, body in commands(image):
        if cmd != LC_SYMTAB:
            continue
        symoff, nsyms, stroff, _ = struct.unpack_from("<IIII", body, 8)
        for i in range(nsyms):
            strx, kind, _, _, value = struct.unpack_from("<IBBHQ", image, symoff + 16 * i)
            if kind & N_STAB or not kind & N_EXT:
                continue
            name = image[stroff + strx:image.index(b"\0", stroff + strx)].decode(errors="replace")
            found.append((name, (kind & N_TYPE) != N_UNDF or value != 0))
    return found


def _uleb(data, at):
    """The unsigned LEB128 number at at, and where it ends."""
    value = shift = 0
    while True:
        byte = data[at]
        value |= (byte & 0x7F) << shift
        at += 1
        shift += 7
        if byte < 0x80:
            return value, at


def exports(image):
    """The names a 64-bit image's export trie gives, as the loader finds them."""
    trie = None
    for cmd, body in commands(image):
        if cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY):
            trie = struct.unpack_from("<II", body, 40)
        elif cmd == LC_DYLD_EXPORTS_TRIE:
            trie = struct.unpack_from("<II", body, 8)
    if not trie or not trie[1]:
        return []
    data = image[trie[0]:trie[0] + trie[1]]
    found, nodes = [], [(0, "")]
    while nodes:  # each node: its terminal's size and bytes, then its edges
        at, prefix = nodes.pop()
        terminal, at = _uleb(data, at)
        if terminal:
            found.append(prefix)
        at += terminal + 1
        for _ in range(data[at - 1]):
            end = data.index(b"\0", at)
            edge = data[at:end].decode(errors="replace")
            child, at = _uleb(data, end + 1)
            nodes.append((child, prefix + edge))
    return found


# The library ordinal of a symbol looked up in the process's flat namespace.
FLAT_LOOKUP = -2


def binds(image):
    """Each symbol a 64-bit image's bind and lazy-bind tables bind, as (name,
    library ordinal): 1 for the first library it loads, and so on; 0 itself,
    -1 the main program, FLAT_LOOKUP the process, -3 a weak lookup."""
    info = next((body for cmd, body in commands(image)
                 if cmd in (LC_DYLD_INFO, LC_DYLD_INFO_ONLY)), None)
    found = []
    for table_at in (() if info is None else (16, 32)):  # bind, lazy bind
        offset, size = struct.unpack_from("<II", info, table_at)
        found += _bound(image[offset:offset + size])
    return found


def _bound(data):
    """What one bind table's opcodes bind, as binds() gives it. A lazy
    table's entries each end in BIND_OPCODE_DONE: so read to the end."""
    found, at, ordinal, name = [], 0, 0, None
    while at < len(data):
        op, immediate = data[at] & 0xF0, data[at] & 0x0F
        at += 1
        times = 1
        if op == 0x10:  # SET_DYLIB_ORDINAL_IMM
            ordinal = immediate
        elif op == 0x20:  # SET_DYLIB_ORDINAL_ULEB
            ordinal, at = _uleb(data, at)
        elif op == 0x30:  # SET_DYLIB_SPECIAL_IMM, sign-extended
            ordinal = immediate - 16 if immediate else 0
        elif op == 0x40:  # SET_SYMBOL_TRAILING_FLAGS_IMM
            end = data.index(b"\0", at)
            name, at = data[at:end].decode(errors="replace"), end + 1
        elif op in (0x60, 0x70, 0x80, 0xA0):  # an addend, segment offset or step
            _, at = _uleb(data, at)
        elif op == 0xC0:  # DO_BIND_ULEB_TIMES_SKIPPING_ULEB
            times, at = _uleb(data, at)
            _, at = _uleb(data, at)
        elif op not in (0x00, 0x50, 0x90, 0xB0):  # DONE, SET_TYPE_IMM, the binds of no operand
            raise ValueError(f"bad bind opcode {op:#x}")  # not read past: the table is malformed
        if op in (0x90, 0xA0, 0xB0, 0xC0):  # the DO_BIND forms
            found += [(name, ordinal)] * times
    return found


def dylib_id(image):
    """(install name, current version, compatibility version) of a 64-bit
    dylib, the versions as (major, minor, patch); None where it names none."""
    for cmd, body in commands(image):
        if cmd == LC_ID_DYLIB:
            name_at, _, current, compatibility = struct.unpack_from("<IIII", body, 8)
            name = body[name_at:body.index(b"\0", name_at)].decode(errors="replace")
            return name, dotted_version(current), dotted_version(compatibility)
    return None


def dotted_version(v):
    """A packed version xxxx.yy.zz as (major, minor, patch)."""
    return (v >> 16, (v >> 8) & 0xFF, v & 0xFF)


def version(v):
    """A packed version as (major, minor)."""
    return (v >> 16, (v >> 8) & 0xFF)


def minimum(image):
    """The minimum macOS version a 64-bit image names, or None."""
    for cmd, body in commands(image):
        if cmd == LC_VERSION_MIN_MACOSX:
            return version(struct.unpack_from("<I", body, 8)[0])
        if cmd == LC_BUILD_VERSION:
            return version(struct.unpack_from("<I", body, 12)[0])
    return None


def header(image):
    """(magic, architecture, file type) of a 64-bit image."""
    magic, cputype, _, filetype = struct.unpack_from("<IiiI", image, 0)
    return magic, CPU.get(cputype, hex(cputype)), filetype
