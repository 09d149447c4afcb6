# SPDX-License-Identifier: MIT
"""Runs every Linux command the docs give against an unpacked kit, as
written: each fenced `sh` or `python` block of README.md and docs/*.md that
names the kit's folder, DIR, or the example application's, /opt/your-app,
with those two replaced by KIT and APP and the key's placeholders
(FIRST_MASK, MULTIPLIER, SECOND_MASK, ADDEND) by KEY's constants, in the
docs' order, in WORK (which holds your-program.c, the program the docs
compile). Each must end with
status 0 and write nothing to stderr; each line it prints must be
IDENTIFIER, or one derived from it (64 hex digits).
  run_kit_commands.py SOURCE_DIR KIT APP WORK IDENTIFIER KEY"""

import glob
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_markdown import document  # exits 77 where there is no markdown_it

source_dir, kit, app, work, identifier, key = sys.argv[1:7]
placeholders = dict(zip(("FIRST_MASK", "MULTIPLIER", "SECOND_MASK", "ADDEND"), key.split(",")))
runners = {"sh": ["sh", "-e", "-c"], "python": [sys.executable, "-c"]}
names_the_kit = re.compile(r"\bDIR\b|/opt/your-app")
failures = []
ran = []
docs = [os.path.join(source_dir, "README.md")] + sorted(glob.glob(os.path.join(source_dir, "docs", "*.md")))
for path in docs:
    tokens, _ = document(path)
    for token in tokens:
        language = token.info.split()[0] if token.info.split() else ""
        if token.type != "fence" or language not in runners or not names_the_kit.search(token.content):
            continue
        where = f"{os.path.relpath(path, source_dir)}:{token.map[0] + 1}"
        code = re.sub(r"\bDIR\b", kit, token.content).replace("/opt/your-app", app)
        code = re.sub(r"\b(FIRST_MASK|MULTIPLIER|SECOND_MASK|ADDEND)\b", lambda m: placeholders[m[1]], code)
        result = subprocess.run(runners[language] + [code], cwd=work, capture_output=True, text=True)
        lines = result.stdout.splitlines()
        wrong = [line for line in lines if line != identifier and not re.fullmatch(r"[0-9a-f]{64}", line)]
        if result.returncode != 0 or result.stderr or wrong:
            failures.append(f"{where}: status {result.returncode}, stdout [{result.stdout}], "
                            f"stderr [{result.stderr}]:\n{token.content}")
        ran.append(f"{where} ({language}): {len(lines)} lines")
print("\n".join(ran))
if not any("(python)" in r for r in ran) or len(ran) < 3:
    failures.append("fewer blocks than the docs' kit commands (the pkg-config line, machine-id, ctypes) found")
if failures:
    print("\n".join(failures))
    sys.exit(1)
