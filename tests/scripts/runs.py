# SPDX-License-Identifier: MIT
"""A program run as the checks of its output run it (check_derived.py,
check_machine_id.py)."""
import subprocess


def run(command, timeout=60, **options):
    """(exit status, stdout, stderr) of command, as text, a Windows line end
    read as "\\n"; the status "timed out" where it outruns timeout seconds
    (it is then killed). options: subprocess.run's (cwd, env, stdout...)."""
    options.setdefault("stdout", subprocess.PIPE)
    try:
        done = subprocess.run(command, stderr=subprocess.PIPE, text=True, timeout=timeout,
                              **options)
    except subprocess.TimeoutExpired as expired:
        return ("timed out", (expired.stdout or b"").decode(errors="replace"),
                (expired.stderr or b"").decode(errors="replace"))
    return done.returncode, done.stdout or "", done.stderr
