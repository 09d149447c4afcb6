#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A bad input for the PE checks: a copy of a program with one header field
changed (pe.py's FIELDS).

usage: pe_fixture.py SOURCE TARGET FIELD VALUE[,VALUE]"""
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
import pe  # noqa: E402

if len(sys.argv) != 5 or sys.argv[3] not in pe.FIELDS:
    sys.exit(__doc__)
pe.patched(sys.argv[1], sys.argv[2], sys.argv[3], [int(v, 0) for v in sys.argv[4].split(",")])
