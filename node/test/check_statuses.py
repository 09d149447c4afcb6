#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The package names every status of the library's enum, the statuses' one
reference (caller/machine_id_query.h, read by tests/scripts/statuses.py):
the add-on's table of Error codes, the TypeScript type of those codes and
the README's table, each every status but machine_id_read, and no other.
Each failure named, exit status 1.

usage: check_statuses.py SOURCE_DIR
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "scripts"))
from report import report  # noqa: E402
from statuses import statuses  # noqa: E402

# Where the package names them: what, the file, a regular expression whose
# group is a status's name.
PLACES = (
    ("the add-on's table", "node/src/addon.c",
     r'\[(machine_id_[a-z_0-9]+)\] = "machine_id_[a-z_0-9]+"'),
    ("index.d.ts", "node/index.d.ts", r"[|] '(machine_id_[a-z_0-9]+)'"),
    ("the README's table", "node/README.md", r"\n[|] `(machine_id_[a-z_0-9]+)` [|]"),
)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    source_dir = argv[1]
    header = os.path.join(source_dir, "caller", "machine_id_query.h")
    wanted = sorted(name for name, _ in statuses(header) if name != "machine_id_read")
    if not wanted:
        sys.exit(f"no statuses in {header}")
    problems = []
    for what, path, pattern in PLACES:
        with open(os.path.join(source_dir, path)) as f:
            named = sorted(n for n in re.findall(pattern, f.read()) if n != "machine_id_read")
        if named != wanted:
            problems.append(f"{what} ({path}) names {named}\n    the header has {wanted}")
    return report("the package does not name the library's statuses", problems,
                  f"the add-on, the types and the README name the statuses: {wanted}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
