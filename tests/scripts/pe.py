# SPDX-License-Identifier: MIT
"""A PE file's headers, import and export tables and version resource,
read from its bytes, for the Windows programs' and libraries' checks
(check_pe.py, check_exports.py, check_version.py); and the header and
version checks that every Windows program of the project passes."""
import struct

import archive

MACHINES = {0x14C: "i386", 0x8664: "x86-64"}
CONSOLE = 3
DYNAMIC_BASE, NX_COMPAT = 0x40, 0x100
EXPORT, IMPORT, RESOURCE, SECURITY, BASE_RELOCATION = 0, 1, 2, 4, 5
RT_VERSION = 16
VFT_APP, VFT_DLL = 1, 2  # a version resource's file types


class Pe:
    """The parts of a PE file the checks read: machine, optional header
    fields, data directories, sections and imports."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        data = self.data
        if data[:2] != b"MZ":
            raise ValueError(f"{path} is not a PE file (no MZ header)")
        at, = struct.unpack_from("<I", data, 0x3C)
        if data[at:at + 4] != b"PE\0\0":
            raise ValueError(f"{path} is not a PE file (no PE signature)")
        machine, sections, _, _, _, optional_size, _ = struct.unpack_from("<HHIIIHH", data, at + 4)
        self.machine = MACHINES.get(machine, hex(machine))
        opt = self.optional_at = at + 24
        magic, = struct.unpack_from("<H", data, opt)
        self.pe32_plus = magic == 0x20B
        (self.os_version, self.subsystem_version) = (
            struct.unpack_from("<HH", data, opt + 40), struct.unpack_from("<HH", data, opt + 48))
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        directories_at = opt + (112 if self.pe32_plus else 96)
        count, = struct.unpack_from("<I", data, directories_at - 4)
        self.directories = [struct.unpack_from("<II", data, directories_at + 8 * i)
                            for i in range(count)]
        self.sections = []
        for i in range(sections):
            entry = opt + optional_size + 40 * i
            name = data[entry:entry + 8].rstrip(b"\0").decode(errors="replace")
            size, address, raw_size, raw_at = struct.unpack_from("<IIII", data, entry + 8)
            self.sections.append((name, address, max(size, raw_size), raw_at))

    def directory(self, index):
        """(address, size) of data directory index; (0, 0) where there is none."""
        return self.directories[index] if index < len(self.directories) else (0, 0)

    def section_of(self, rva):
        """The name of the section that holds rva, or None."""
        for name, address, size, _ in self.sections:
            if address <= rva < address + size:
                return name
        return None

    def offset(self, rva):
        for _, address, size, raw_at in self.sections:
            if address <= rva < address + size:
                return raw_at + rva - address
        raise ValueError(f"address {rva:#x} is in no section")

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode()

    def imports(self):
        """Each imported function as (dll in lower case, name); by ordinal: '#n'."""
        address, size = self.directory(IMPORT)
        found = []
        if not size:
            return found
        at = self.offset(address)
        width, ordinal_bit = (8, 1 << 63) if self.pe32_plus else (4, 1 << 31)
        while True:
            lookup, _, _, name, first_thunk = struct.unpack_from("<IIIII", self.data, at)
            if not name:
                return found
            dll = self.string(name).lower()
            thunk = self.offset(lookup or first_thunk)
            while True:
                entry, = struct.unpack_from("<Q" if width == 8 else "<I", self.data, thunk)
                if not entry:
                    break
                if entry & ordinal_bit:
                    found.append((dll, f"#{entry & 0xFFFF}"))
                else:
                    found.append((dll, self.string((entry & 0x7FFFFFFF) + 2)))
                thunk += width
            at += 20

    def exports(self):
        """The names its export table gives (not those exported by ordinal alone)."""
        address, size = self.directory(EXPORT)
        if not size:
            return []
        at = self.offset(address)
        count, = struct.unpack_from("<I", self.data, at + 24)
        names_at, = struct.unpack_from("<I", self.data, at + 32)
        return [self.string(struct.unpack_from("<I", self.data, self.offset(names_at) + 4 * i)[0])
                for i in range(count)]

    def resource(self, kind):
        """The bytes of the first resource of kind (any name, any language), or None."""
        address, size = self.directory(RESOURCE)
        if not size:
            return None
        root = self.offset(address)
        at, wanted = root, kind
        while True:  # type, name, language: a directory each, then the data's entry
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            entries = [struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                       for i in range(named + numbered)]
            entry = next((target for key, target in entries if wanted is None or key == wanted),
                         None)
            if entry is None:
                return None
            at, wanted = root + (entry & 0x7FFFFFFF), None
            if not entry & 0x80000000:
                data_at, data_size = struct.unpack_from("<II", self.data, at)
                start = self.offset(data_at)
                return self.data[start:start + data_size]

    def version_info(self):
        """Its version resource: the fixed part's file and product versions
        (four numbers each) and file type, each string block's strings by
        the block's name, and the translations as (language, code page);
        None where it has none."""
        data = self.resource(RT_VERSION)
        if data is None:
            return None
        _, fixed, children = _version_block(data, 0)
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", fixed, 8)
        info = {"file_version": _four(file_ms, file_ls),
                "product_version": _four(product_ms, product_ls),
                "file_type": struct.unpack_from("<I", fixed, 36)[0], "strings": {},
                "translations": []}
        for key, _, blocks in children:
            if key == "StringFileInfo":
                for name, _, strings in blocks:
                    info["strings"][name] = {
                        k: v.decode("utf-16-le").rstrip("\0") for k, v, _ in strings}
            elif key == "VarFileInfo":
                for _, value, _ in blocks:
                    info["translations"] += [struct.unpack_from("<HH", value, at)
                                             for at in range(0, len(value) - 3, 4)]
        return info


def _four(ms, ls):
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def _version_block(data, at):
    """A block of a version resource at at: (key, value's bytes, children)."""
    length, value_length, text = struct.unpack_from("<HHH", data, at)
    end = at + length
    key_end = at + 6
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_end = value_at + value_length * (2 if text else 1)
    children, child = [], (value_end + 3) & ~3
    while child < end:
        children.append(_version_block(data, child))
        child = (child + struct.unpack_from("<H", data, child)[0] + 3) & ~3
    return key, data[value_at:value_end], children


# Where each header field that fixtures change lies in the optional header,
# and its form.
FIELDS = {"os_version": (40, "<HH"), "subsystem_version": (48, "<HH"), "subsystem": (68, "<H"),
          "dll_characteristics": (70, "<H")}


def patched(source, target, field, values):
    """Writes target, source with the optional header's field set to values."""
    image = Pe(source)
    offset, form = FIELDS[field]
    data = bytearray(image.data)
    struct.pack_into(form, data, image.optional_at + offset, *values)
    with open(target, "wb") as f:
        f.write(data)


def header_problems(pe, machine):
    """What keeps pe from being a console program for machine with ASLR and DEP."""
    problems = []
    if pe.machine != machine:
        problems.append(f"is for {pe.machine}, not {machine}")
    if pe.subsystem != CONSOLE:
        problems.append(f"is not a console program (subsystem {pe.subsystem})")
    if pe.dll_characteristics & (DYNAMIC_BASE | NX_COMPAT) != DYNAMIC_BASE | NX_COMPAT:
        problems.append("lacks DYNAMIC_BASE or NX_COMPAT "
                        f"(DllCharacteristics {pe.dll_characteristics:#x})")
    return problems


def version_problems(pe, version, file_type, **strings):
    """What keeps pe's version resource from saying the release version
    (x.y.z) in its fixed part and in its FileVersion and ProductVersion, its
    file type file_type, and from holding a FileDescription and the strings
    given, in the string block its translation names (the block Windows
    shows)."""
    info = pe.version_info()
    if info is None:
        return ["has no version resource"]
    problems = []
    numbers = tuple(int(n) for n in version.split(".")) + (0,)
    for field in ("file_version", "product_version"):
        if info[field] != numbers:
            problems.append(f"version resource's {field} is {info[field]}, not {numbers}")
    if info["file_type"] != file_type:
        problems.append(f"version resource's file type is {info['file_type']}, not {file_type}")
    blocks = {name.upper(): values for name, values in info["strings"].items()}
    named = [f"{language:04X}{page:04X}" for language, page in info["translations"]]
    if not blocks:
        return problems + ["version resource has no string block"]
    if not named:
        return problems + ["version resource has no translation"]
    if named[0] not in blocks:
        return problems + [f"translation {named[0]} does not name a string block "
                           f"({', '.join(blocks)})"]
    wanted = {"FileVersion": version, "ProductVersion": version, **strings}
    for key, value in wanted.items():
        if blocks[named[0]].get(key) != value:
            problems.append(f"version resource's {key} is {blocks[named[0]].get(key)!r}, "
                            f"not {value!r}")
    if not blocks[named[0]].get("FileDescription"):
        problems.append("version resource lacks a FileDescription")
    return problems


# COFF objects, as static libraries for Visual Studio hold them.
COFF_MACHINES = {"x86": 0x14C, "x64": 0x8664}
IMAGE_SYM_CLASS_EXTERNAL, IMAGE_SYM_CLASS_STATIC = 2, 3
IMAGE_SYM_ABSOLUTE = -1


class CoffObject:
    """An object's machine, section names, symbols and linker directives."""

    def __init__(self, name, data):
        self.name = name
        (self.machine, sections, _, symbols_at, symbols, optional_size,
         _) = struct.unpack_from("<HHIIIHH", data, 0)
        strings_at = symbols_at + 18 * symbols

        def text(raw):  # a short name in place, or "/offset" or zeros and an offset
            if raw[:4] == b"\0\0\0\0":
                at = strings_at + struct.unpack_from("<I", raw, 4)[0]
                return data[at:data.index(b"\0", at)].decode(errors="replace")
            return raw.rstrip(b"\0").decode(errors="replace")

        self.sections, self.directives = [], ""
        for i in range(sections):
            at = 20 + optional_size + 40 * i
            raw = data[at:at + 8]
            if raw[:1] == b"/" and raw[1:].rstrip(b"\0").isdigit():
                offset = strings_at + int(raw[1:].rstrip(b"\0"))
                section = data[offset:data.index(b"\0", offset)].decode(errors="replace")
            else:
                section = raw.rstrip(b"\0").decode(errors="replace")
            self.sections.append(section)
            size, raw_at = struct.unpack_from("<II", data, at + 16)
            if section == ".drectve":
                self.directives += data[raw_at:raw_at + size].decode(errors="replace")
        # (name, value, section number, storage class) for each symbol.
        self.symbols = []
        i = 0
        while i < symbols:
            at = symbols_at + 18 * i
            value, section, _, storage, aux = struct.unpack_from("<IhHBB", data, at + 8)
            self.symbols.append((text(data[at:at + 8]), value, section, storage))
            i += 1 + aux

    def defined(self):
        """The external names it defines."""
        return [n for n, _, section, storage in self.symbols
                if storage == IMAGE_SYM_CLASS_EXTERNAL and section != 0]

    def undefined(self):
        """The external names it refers to and does not define."""
        return [n for n, value, section, storage in self.symbols
                if storage == IMAGE_SYM_CLASS_EXTERNAL and section == 0 and value == 0]

    def features(self):
        """Its @feat.00 bits (0 where it has none)."""
        return next((value for n, value, section, _ in self.symbols
                     if n == "@feat.00" and section == IMAGE_SYM_ABSOLUTE), 0)


def library_objects(path):
    """The COFF objects of a static library, by file name."""
    with open(path, "rb") as f:
        return [CoffObject(name, body) for name, body in archive.members(f.read())]
