#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""machine-id's crypto on Linux as its caller runs it; each failure named,
exit status 1.

usage: check_crypto.py loading linked|loaded MACHINE_ID HELPER
       check_crypto.py incomplete MACHINE_ID HELPER FOLDER...

loading: with the dynamic loader telling on stderr (LD_DEBUG=files) each
library it loads: without --app no crypto library is loaded; with --app
Nettle is loaded only where the library loads it on the first derivation
(loaded), never where its code is linked in (linked). Both print an
identifier and end with status 0.

incomplete: with a fake libnettle.so.8 that lacks one of Nettle's
names first on LD_LIBRARY_PATH (each FOLDER holds one), the derivation
says the crypto failed (status 8), prints nothing, and does not crash.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402

CRYPTO = r"file=[^ ]*(libnettle|libhogweed|libcrypto|libgnutls|libsodium)[.]so"
APP = "com.example.licence-server"


def check_loading(nettle, machine_id, helper):
    problems = []
    for arguments, expect_loaded in (([helper], False),
                                     (["--app", APP, helper], nettle == "loaded")):
        status, out, loader = run([machine_id, *arguments],
                                  env={**os.environ, "LD_DEBUG": "files"})
        if status != 0 or not re.fullmatch(r"[^\n]+\n", out):
            problems.append(f"machine-id {' '.join(arguments)}: status {status}, stdout [{out}]")
            continue
        loaded = re.search(CRYPTO, loader) is not None
        if loaded != expect_loaded:
            problems.append(f"machine-id {' '.join(arguments)} (Nettle {nettle}): a crypto "
                            f"library loaded: {loaded}, expected {expect_loaded}; the loader "
                            f"said:\n{loader}")
    return report("machine-id loads its crypto otherwise than it should", problems,
                  "machine-id loads a crypto library only on --app, and only where Nettle is "
                  "loaded")


def check_incomplete(machine_id, helper, *folders):
    problems = []
    for folder in folders:
        status, out, err = run([machine_id, "--app", APP, helper],
                               env={**os.environ, "LD_LIBRARY_PATH": folder})
        if status != 8 or out or "crypto failed" not in err:
            problems.append(f"{folder}: status {status}, stdout [{out}], stderr [{err}]")
    return report("an incomplete Nettle was taken", problems,
                  "each incomplete Nettle fails the derivation with status 8")


def main(argv):
    if argv[1:2] == ["loading"] and len(argv) == 5 and argv[2] in ("linked", "loaded"):
        return check_loading(*argv[2:])
    if argv[1:2] == ["incomplete"] and len(argv) >= 5:
        return check_incomplete(*argv[2:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
