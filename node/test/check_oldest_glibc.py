#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The Linux add-on's oldest glibc: no symbol it takes from glibc is of
a version past 2.28, the oldest Node's own Linux builds need. Read from the
add-on's version needs (tests/scripts/elf.py). Exits 77, saying why, where
the oldest glibc's tree was not built; each failure named, exit status 1.

usage: check_oldest_glibc.py ADDON
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "scripts"))
import elf  # noqa: E402
from report import report  # noqa: E402

OLDEST = (2, 28)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    addon = argv[1]
    if not os.path.exists(addon):
        print(f"SKIP: no add-on built against Debian 11 at {addon} (node/prerequisites, as root)")
        return 77
    glibc = {tuple(map(int, match.group(1).split("."))): (name, symbols)
             for name, symbols in elf.Elf(addon).needed_versions().items()
             for match in [re.fullmatch(r"GLIBC_([0-9]+(?:\.[0-9]+)*)", name)] if match}
    if not glibc:
        return report(addon, ["no glibc symbol: not the dynamic symbols of a Linux add-on"], "")
    past = [f"needs {name}, past 2.{OLDEST[1]}: {', '.join(sorted(symbols))}"
            for version, (name, symbols) in sorted(glibc.items()) if version > OLDEST]
    return report(addon, past, "glibc versions: "
                  + ", ".join(name for _, (name, _) in sorted(glibc.items())))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
