#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""machine-id --app against Python's hmac: the raw identifier read first by
machine-id, in the same run, then each application id's derived one, which
must be HMAC-SHA256 keyed by that raw text over the id (an empty id and a
non-ASCII one too), 64 lower-case hex digits and a line feed; what fails
without --app fails the same with it, and a lone --app is a usage error.
Each failure named, exit status 1.

usage: check_derived.py [--windows-paths] HELPER COMMAND...
  COMMAND: machine-id, after its emulator where it has one;
  --windows-paths: name the helper by its Windows path (Z: is Wine's /).
"""
import hashlib
import hmac
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402

APPS = ("com.example.licence-server", "", "Jörg's app ✓")


def hex_hmac(key, message):
    """HMAC-SHA256 in hex, key and message as the bytes given."""
    return hmac.new(os.fsencode(key), os.fsencode(message), hashlib.sha256).hexdigest() + "\n"


def main(argv):
    args = argv[1:]
    windows_paths = args[:1] == ["--windows-paths"]
    args = args[windows_paths:]
    if len(args) < 2:
        sys.exit(__doc__)
    helper, command = args[0], args[1:]
    if windows_paths:
        helper = "Z:" + helper.replace("/", "\\")
    status, raw, err = run([*command, helper])
    if status != 0 or not re.fullmatch(r"[^\n]+\n", raw) or err:
        sys.exit(f"machine-id {helper}: status {status}, stdout [{raw}], stderr [{err}]")
    raw = raw[:-1]
    problems, seen = [], []
    for app in APPS:
        status, derived, err = run([*command, "--app", app, helper])
        expected, swapped = hex_hmac(raw, app), hex_hmac(app, raw)
        if status != 0 or derived != expected or err:
            problems.append(f"machine-id --app [{app}] {helper}: status {status}, "
                            f"stdout [{derived}], stderr [{err}]; expected 0, [{expected}], [] "
                            f"(swapped [{swapped}])")
        seen.append(derived)
    status, out, err = run([*command, "--app", "x", f"{helper}-missing"])
    if status != 2 or out or not err.endswith("could not be started\n"):
        problems.append(f"machine-id --app x (missing helper): status {status}, [{out}], [{err}]")
    status, out, err = run([*command, "--app"])
    if status != 64 or out or not err.startswith("machine-id: a value must follow --app\nusage: "):
        problems.append(f"machine-id --app: status {status}, [{out}], [{err}]")
    return report(f"raw identifier [{raw}]", problems, f"derived from [{raw}]: {''.join(seen)}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
