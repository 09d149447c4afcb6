#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""One slice of the macOS program, its own code run through the Mach-O
runner of its architecture against the fake I/O Kit: what it writes for
each state of the registry, eagerly bound as lazily; which imports its own
stub helper binds on first call, and in which order; no memory kept from
one call to the next; and, given --valgrind, no memory error. Each failure
named, exit status 1.

usage: check_platform_cases.py [--valgrind VALGRIND] RUNNER PROGRAM ARCH MACHINE_ID SUPPRESSIONS
"""
import argparse
import os
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
from report import report  # noqa: E402
from runs import pair, run  # noqa: E402

TIMEOUT = 60  # seconds for one run: a runner that hangs fails
UUID = "01234567-89AB-CDEF-0123-456789ABCDEF"
# name, runner option, environment, pair, expected stdout
CASES = (
    ("accepted", None, {"MACHO_FAKE_UUID": UUID}, "accepted", UUID),
    ("refused", None, {"MACHO_FAKE_UUID": UUID}, "refused", ""),
    ("not_ascii", None, {"MACHO_FAKE_UUID": "café"}, "accepted", ""),  # é: two bytes above 127
    ("no_property", None, {"MACHO_FAKE_IOKIT": "no-property"}, "accepted", ""),
    ("no_entry", None, {"MACHO_FAKE_IOKIT": "no-entry"}, "accepted", ""),
    ("accepted_eager", "--eager", {"MACHO_FAKE_UUID": UUID}, "accepted", UUID),
    ("refused_eager", "--eager", {"MACHO_FAKE_UUID": UUID}, "refused", ""),
)
# The platform's operations, in the order an accepted call first uses them.
PLATFORM_ORDER = ("_objc_msgSend", "_IORegistryEntryFromPath", "_IORegistryEntryGetProperty",
                  "_IOObjectRelease", "_fputs")


def lines(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [line for line in f.read().splitlines() if line]


def case_problems(args, pairs, scratch):
    """What each registry state gives otherwise than expected, and the
    imports each case bound lazily, by case."""
    problems, binds = [], {}
    for name, option, setting, which, expected in CASES:
        bound = os.path.join(scratch, f"lazy-binds-{name}")
        env = {**os.environ, **setting, "MACHO_RUNNER_LAZY_BINDS": bound}
        command = [args.runner, *([option] if option else []), args.program, *pairs[which]]
        status, out, err = run(command, TIMEOUT, env=env)
        if out != expected or err or status != 0:
            problems.append(f"{name}: stdout [{out}] (expected [{expected}]), stderr [{err}], "
                            f"status {status}")
        binds[name] = lines(bound)
    return problems, binds


def binding_problems(binds):
    """Lazily, each import is bound once, on its first call: an accepted call
    binds the platform's operations in the order it first uses them; a
    refused one binds only what the handshake needs. Eagerly, nothing is
    left to bind."""
    accepted, refused = binds["accepted"], binds["refused"]
    problems = []
    if len(set(accepted)) != len(accepted):
        problems.append(f"an import bound lazily more than once: {accepted}")
    last = -1
    for symbol in PLATFORM_ORDER:
        at = accepted.index(symbol) if symbol in accepted else -1
        if at <= last:
            problems.append(f"accepted call: {symbol} not bound after {PLATFORM_ORDER} before "
                            f"it: {accepted}")
        last = at
    if not refused:
        problems.append("refused call: nothing bound lazily")
    problems += [f"refused call: {symbol} bound: {refused}" for symbol in PLATFORM_ORDER
                 if symbol in refused]
    if binds["accepted_eager"] or binds["refused_eager"]:
        problems.append(f"bound lazily though eager: {binds['accepted_eager']} "
                        f"{binds['refused_eager']}")
    return problems


def memcheck_problems(args, pairs, scratch):
    """Memcheck over an accepted and a refused call."""
    problems = []
    for which in ("accepted", "refused"):
        log = os.path.join(scratch, f"memcheck-{which}.log")
        status, _, _ = run([args.valgrind, "--tool=memcheck", "--error-exitcode=99",
                            f"--suppressions={args.suppressions}", f"--log-file={log}",
                            args.runner, args.program, *pairs[which]], TIMEOUT)
        if status != 0:
            with open(log) as f:
                problems.append(f"memcheck, {which} call, status {status}:\n{f.read()}")
    return problems


def heap_growth(args, accepted, scratch):
    """How many bytes more of the heap are in use after 100 calls than after
    1 in one process: what the runtime sets up once is in both; what one
    call keeps would be 99 times more."""
    heap = {}
    for calls in (1, 100):
        figure = os.path.join(scratch, f"heap-{calls}")
        status, _, _ = run([args.runner, "--calls", str(calls), args.program, *accepted],
                           TIMEOUT, env={**os.environ, "MACHO_RUNNER_HEAP": figure})
        if status != 0 or not lines(figure):
            sys.exit(f"{calls} calls in one process: status {status}, no heap figure")
        heap[calls] = int(lines(figure)[0])
    return heap[100] - heap[1], heap


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--valgrind")
    for name in ("runner", "program", "arch", "machine_id", "suppressions"):
        parser.add_argument(name)
    args = parser.parse_args(argv[1:])
    accepted, refused = pair(args.machine_id, 77)
    pairs = {"accepted": accepted, "refused": refused}
    with tempfile.TemporaryDirectory() as scratch:
        problems, binds = case_problems(args, pairs, scratch)
        problems += binding_problems(binds)
        if args.valgrind:
            problems += memcheck_problems(args, pairs, scratch)
        grown, heap = heap_growth(args, accepted, scratch)
    if grown > 512:
        problems.append(f"100 calls keep {grown} bytes more than 1 call ({heap[1]} -> {heap[100]})")
    memcheck = "memcheck clean" if args.valgrind else "no memcheck"
    return report(args.arch, problems,
                  f"{args.arch}: every registry state as expected, eagerly as lazily; bound on "
                  f"first call: {' '.join(binds['accepted'])}; {memcheck}; 100 calls keep "
                  f"{grown} bytes more than 1")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
