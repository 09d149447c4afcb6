# SPDX-License-Identifier: MIT
"""An ELF file's type, program headers, dynamic section and symbol names,
read from its bytes, for the native programs' and libraries' checks
(check_elf.py, check_exports.py, check_version.py, node/test/check_oldest_glibc.py)."""
import struct

ET_DYN = 3
PT_DYNAMIC, PT_GNU_STACK, PT_GNU_RELRO = 2, 0x6474E551, 0x6474E552
PF_X = 1
DT_NEEDED, DT_STRTAB, DT_SONAME, DT_BIND_NOW, DT_TEXTREL, DT_FLAGS = 1, 5, 14, 24, 22, 30
DT_FLAGS_1 = 0x6FFFFFFB
DF_TEXTREL, DF_BIND_NOW = 0x4, 0x8
DF_1_NOW, DF_1_PIE = 0x1, 0x08000000
SHT_SYMTAB, SHT_DYNAMIC, SHT_DYNSYM = 2, 6, 11
SHT_GNU_VERNEED, SHT_GNU_VERSYM = 0x6FFFFFFE, 0x6FFFFFFF
STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE = 1, 2, 10


class Elf:
    """The parts of an ELF file the checks read."""

    def __init__(self, path, data=None):
        if data is None:
            with open(path, "rb") as f:
                data = f.read()
        self.data = data
        if data[:4] != b"\x7fELF":
            raise ValueError(f"{path} is not an ELF file")
        self.wide = data[4] == 2
        order = "<" if data[5] == 1 else ">"
        self.order = order
        if self.wide:
            (self.type, _, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize,
             shnum, _) = struct.unpack_from(order + "HHIQQQIHHHHHH", data, 16)
        else:
            (self.type, _, _, _, phoff, shoff, _, _, phentsize, phnum, shentsize,
             shnum, _) = struct.unpack_from(order + "HHIIIIIHHHHHH", data, 16)
        self.segments = [self._segment(phoff + i * phentsize) for i in range(phnum)]
        self.sections = [self._section(shoff + i * shentsize) for i in range(shnum)]
        self.dynamic = self._dynamic()

    def _segment(self, at):
        """(type, flags, offset, file size) of the program header at at."""
        if self.wide:
            kind, flags, offset, _, _, size = struct.unpack_from(self.order + "IIQQQQ", self.data, at)
        else:
            kind, offset, _, _, size, _, flags = struct.unpack_from(self.order + "IIIIIII",
                                                                     self.data, at)
        return kind, flags, offset, size

    def _section(self, at):
        """(type, offset, size, link, entry size) of the section header at at."""
        if self.wide:
            _, kind, _, _, offset, size, link, _, _, entsize = struct.unpack_from(
                self.order + "IIQQQQIIQQ", self.data, at)
        else:
            _, kind, _, _, offset, size, link, _, _, entsize = struct.unpack_from(
                self.order + "IIIIIIIIII", self.data, at)
        return kind, offset, size, link, entsize

    def _dynamic(self):
        """The dynamic section's entries as (tag, value)."""
        entries = []
        form, width = (self.order + "qQ", 16) if self.wide else (self.order + "iI", 8)
        for kind, _, offset, size in self.segments:
            if kind == PT_DYNAMIC:
                for at in range(offset, offset + size, width):
                    tag, value = struct.unpack_from(form, self.data, at)
                    if tag == 0:
                        break
                    entries.append((tag, value))
        return entries

    def segment(self, kind):
        """The first program header of kind, or None."""
        return next((s for s in self.segments if s[0] == kind), None)

    def dynamic_value(self, tag, default=0):
        return next((value for t, value in self.dynamic if t == tag), default)

    def has_dynamic(self, tag):
        return any(t == tag for t, _ in self.dynamic)

    def _string(self, strings_at, at):
        end = self.data.index(b"\0", strings_at + at)
        return self.data[strings_at + at:end].decode(errors="replace")

    def soname(self):
        """The SONAME the dynamic section names (in the string table its
        section links), or None."""
        dynamic = next((s for s in self.sections if s[0] == SHT_DYNAMIC), None)
        if dynamic is None or not self.has_dynamic(DT_SONAME):
            return None
        return self._string(self.sections[dynamic[3]][1], self.dynamic_value(DT_SONAME))

    def symbols(self, kinds=(SHT_SYMTAB,)):
        """(name, binding, section index) of each symbol of the tables of kinds."""
        found = []
        for kind, offset, size, link, entsize in self.sections:
            if kind not in kinds or not entsize:
                continue
            strings_at = self.sections[link][1]
            for at in range(offset + entsize, offset + size, entsize):  # entry 0 is null
                if self.wide:
                    name, info, _, section = struct.unpack_from(self.order + "IBBH", self.data, at)
                else:
                    name, _, _, info, _, section = struct.unpack_from(self.order + "IIIBBH",
                                                                     self.data, at)
                found.append((self._string(strings_at, name), info >> 4, section))
        return found

    def needed_versions(self):
        """Each symbol version the file needs of the libraries it links
        (GLIBC_2.14, ...), with the names of the dynamic symbols bound to it."""
        names = {}  # by the index the symbols' versions give
        for kind, offset, _, link, _ in self.sections:
            if kind != SHT_GNU_VERNEED:
                continue
            at, strings_at = offset, self.sections[link][1]
            while True:  # a library each, then its versions
                _, count, _, aux, step = struct.unpack_from(self.order + "HHIII", self.data, at)
                entry = at + aux
                for _ in range(count):
                    _, _, index, name, next_aux = struct.unpack_from(self.order + "IHHII",
                                                                     self.data, entry)
                    names[index] = self._string(strings_at, name)
                    entry += next_aux
                if not step:
                    break
                at += step
        versions = {name: [] for name in names.values()}
        symbols = [name for name, _, _ in self.symbols((SHT_DYNSYM,))]
        for kind, offset, _, _, _ in self.sections:
            if kind == SHT_GNU_VERSYM:
                for i, symbol in enumerate(symbols, 1):  # entry 0 is null
                    index = struct.unpack_from(self.order + "H", self.data, offset + 2 * i)[0]
                    if index & 0x7FFF in names:
                        versions[names[index & 0x7FFF]].append(symbol)
        return versions

    def external_symbols(self):
        """The global, weak and unique symbols as (name, defined)."""
        return [(name, section != 0) for name, binding, section in self.symbols()
                if binding in (STB_GLOBAL, STB_WEAK, STB_GNU_UNIQUE)]

    def exported(self):
        """The names the dynamic symbol table defines: what a loader finds in it."""
        return {name for name, _, section in self.symbols((SHT_DYNSYM,)) if section != 0}

    def symbol_names(self):
        """The names of the symbol table and the dynamic symbols."""
        return {name for name, _, _ in self.symbols((SHT_SYMTAB, SHT_DYNSYM))}
