# SPDX-License-Identifier: MIT
"""A program run as the checks of its output run it (check_derived.py,
check_machine_id.py)."""
import subprocess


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
