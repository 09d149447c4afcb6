# SPDX-License-Identifier: MIT
"""A program run as the checks of its output run it, and the pair the
library sends (check_crypto.py, check_derived.py,
check_machine_id.py, check_memcheck.py, check_syscalls.py,
tests/macos/check_platform_cases.py)."""
import re
import subprocess
import sys


def run(command, timeout=60, **options):
    """(exit status, stdout, stderr) of command, as UTF-8 text with every
    byte kept (a carriage return too); the status "timed out" where it
    outruns timeout seconds (it is then killed). options: subprocess.run's
    (cwd, env, stdout...)."""
    options.setdefault("stdout", subprocess.PIPE)
    try:
        done = subprocess.run(command, stderr=subprocess.PIPE, timeout=timeout, **options)
        status, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        status, out, err = "timed out", expired.stdout, expired.stderr
    return status, (out or b"").decode(errors="replace"), (err or b"").decode(errors="replace")


def pair(machine_id, challenge):
    """The pair machine-id --pair sends for challenge, and the same
    challenge with a response one bit off, as argument lists."""
    status, out, _ = run([machine_id, "--pair", str(challenge)])
    match = re.fullmatch(r"(-?[0-9]+) (-?[0-9]+)\n", out)
    if status != 0 or not match:
        sys.exit(f"{machine_id} --pair {challenge} gave no pair (status {status}): {out}")
    return list(match.groups()), [match.group(1), str(int(match.group(2)) ^ 1)]
