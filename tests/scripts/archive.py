# SPDX-License-Identifier: MIT
"""The members of an ar archive, in each of the forms the project's libraries
come in: GNU's and Windows' (long names in a "//" member), and BSD's (a
"#1/length" name before the member's bytes); the symbol tables left out."""

SYMBOL_TABLES = ("/", "/SYM64/", "__.SYMDEF", "__.SYMDEF SORTED", "__.SYMDEF_64")


def members(data, symbol_tables=False):
    """Each object of the archive data as (file name, bytes); with
    symbol_tables, the symbol tables too, by their names as stored."""
    if data[:8] != b"!<arch>\n":
        raise ValueError("not an archive")
    names, at = b"", 8
    while at + 60 <= len(data):
        name = data[at:at + 16].decode().rstrip()
        size = int(data[at + 48:at + 58])
        body = data[at + 60:at + 60 + size]
        at += 60 + size + (size & 1)
        if name.startswith("#1/"):
            length = int(name[3:])
            name, body = body[:length].rstrip(b"\0").decode(), body[length:]
        elif name == "//":
            names = body
            continue
        elif name.startswith("/") and name[1:].isdigit():
            start = int(name[1:])
            ends = [e for e in (names.find(b"\0", start), names.find(b"\n", start)) if e >= 0]
            name = names[start:min(ends, default=len(names))].decode()
        if name.rstrip("/") in SYMBOL_TABLES or name in SYMBOL_TABLES:
            if symbol_tables:
                yield name, body
            continue
        yield name.rstrip("/").replace("\\", "/").split("/")[-1], body
