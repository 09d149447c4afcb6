#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the programs ask of the kernel, read from strace's log of one run
each; each failure named, exit status 1.

usage: check_syscalls.py tool STRACE MACHINE_ID CHALLENGE BASELINE TOOL [MAY_OPEN...]
       check_syscalls.py query STRACE MACHINE_ID HELPER PROBE

tool: a helper against a do-nothing program built and linked the same way
(BASELINE), both given the pair machine-id --pair CHALLENGE sends. A
refusal must make exactly the start-up and exit calls of that program; an
acceptance may open only the identifier's sources (MAY_OPEN) beyond them,
and neither reads stdin.

query: how machine-id, through the library, holds the helper:
through a pidfd from the spawn itself (clone's CLONE_PIDFD, never
pidfd_open by its number), polled together with the pipe, with no
sleeping; the helper itself signalled only through the pidfd, its process
group killed (through the pidfd from Linux 6.9, else by its ID while its
zombie keeps it), then reaped through the pidfd, never by its ID. Once for
an accepted call (HELPER) and once for a helper that outruns the timeout
(PROBE, named hang: it never ends).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import pair  # noqa: E402

NAME = re.compile(r"([a-z0-9_]+)\(")
CALL = re.compile(r"([a-z0-9_]+)\((.*)\) += (.*)")
QUERY_CALLS = ("clone,pidfd_open,pidfd_send_signal,waitid,wait4,kill,nanosleep,"
               "clock_nanosleep,poll")


class Call:
    """A line of the log: the call's name (None for a line that is no call,
    a signal's say), arguments and result (the rest of the line and none
    for a call the log does not end), and the line as written."""

    def __init__(self, line):
        self.line = line
        self.name, self.args, self.result = None, "", ""
        called, ended = NAME.match(line), CALL.fullmatch(line)
        if called:
            self.name, self.args = called.group(1), line[called.end():]
        if ended:
            self.name, self.args, self.result = ended.groups()


def trace(strace, command, options=()):
    """The calls of command, as strace logs them, and its exit status."""
    with tempfile.TemporaryDirectory() as scratch:
        log = os.path.join(scratch, "trace.log")
        run = subprocess.run([strace, "-qq", "-o", log, *options, *command],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(log) as f:
            return [Call(line) for line in f.read().splitlines()], run.returncode


def opens(calls):
    """The first path each open call names."""
    found = []
    for call in calls:
        path = re.match(r'[^"]*"([^"]*)"', call.args)
        if call.name and call.name.startswith("open") and path:
            found.append(path.group(1))
    return found


def reads_stdin(calls):
    return any(call.name in ("read", "readv", "pread64", "preadv", "preadv2")
               and call.args.startswith("0,") for call in calls)


def check_tool(strace, machine_id, challenge, baseline, tool, *may_open):
    accepted, refused = pair(machine_id, challenge)
    problems = []
    runs = {}
    for name, command in (("baseline", [baseline, *refused]), ("refused", [tool, *refused]),
                          ("accepted", [tool, *accepted])):
        runs[name], status = trace(strace, command)
        if status:
            problems.append(f"strace {' '.join(command)} failed: {status}")
    names = {name: [call.name for call in calls if call.name] for name, calls in runs.items()}
    if names["refused"] != names["baseline"]:
        problems.append(f"after a refusal {tool} made other calls than start-up and exit:\n"
                        f"    tool:     {names['refused']}\n    baseline: {names['baseline']}")
    extra = [path for path in opens(runs["accepted"]) if path not in opens(runs["baseline"])]
    unexpected = [path for path in extra if path not in may_open]
    stdin = reads_stdin(runs["accepted"]) or reads_stdin(runs["baseline"])
    if unexpected or stdin:
        problems.append(f"after an acceptance {tool} opened {unexpected} beyond start-up "
                        f"(allowed: {list(may_open)}), read stdin: {stdin}")
    return report(tool, problems, f"refused: the {len(names['refused'])} calls of start-up "
                  f"and exit; accepted: opened {extra} beyond start-up")


def spawned(calls):
    """(pidfd, process ID) of the first clone that gives a pidfd, or None."""
    for call in calls:
        match = re.search(r"flags=[^,]*CLONE_PIDFD[^,]*, parent_tid=\[([0-9]+)\]$", call.args)
        if call.name == "clone" and match and call.result.isdigit():
            return match.group(1), call.result
    return None


def spawn_problems(calls, status, expected_status, signalled):
    """What the calls of one run of machine-id do otherwise than the query holds a helper."""
    problems = []
    if status != expected_status:
        problems.append(f"status {status}, expected {expected_status}")
    spawn = spawned(calls)
    if spawn is None:
        problems.append("no pidfd from the spawn")
    else:
        problems += pidfd_problems(calls, *spawn, signalled)
    if any("pidfd_open" in call.line for call in calls):
        problems.append("a pidfd opened by number")
    if any("nanosleep" in call.line for call in calls):
        problems.append("sleeps")
    return problems


def pidfd_problems(calls, fd, pid, signalled):
    """What is not done through the pidfd fd of the helper pid."""
    def reaps(call):
        return (call.name == "waitid" and call.args.startswith(f"P_PIDFD, {fd}, ")
                and call.args.endswith("}, WEXITED, NULL"))

    def kills_group(call):
        return ((call.name == "pidfd_send_signal" and call.args in (
            f"{fd}, SIGKILL, NULL, 0x4", f"{fd}, SIGKILL, NULL, PIDFD_SIGNAL_PROCESS_GROUP"))
            or (call.name == "kill" and call.args == f"-{pid}, SIGKILL"))

    problems = []
    if not any(call.name == "poll" and call.args.startswith(f"[{{fd={fd}, events=POLLIN}}")
               for call in calls):
        problems.append("the pidfd is not polled")
    if not any(call.name == "waitid" and call.args.startswith(f"P_PIDFD, {fd}, ")
               and "WNOWAIT" in call.args for call in calls):
        problems.append("how the helper ended is not learnt through the pidfd before reaping")
    if not any(kills_group(call) and reaps(after) for call, after in zip(calls, calls[1:])):
        problems.append("the group is not killed just before the helper is reaped through the "
                        "pidfd")
    if any(call.name == "wait4" and call.args.startswith(f"{pid},") for call in calls):
        problems.append("the helper reaped by its process ID")
    if any(call.name and call.name.endswith("kill") and call.args.startswith(f"{pid},")
           for call in calls):
        problems.append("the helper signalled by its process ID")
    sent = any(call.name == "pidfd_send_signal" and call.args == f"{fd}, SIGKILL, NULL, 0"
               for call in calls)
    if sent != signalled:
        problems.append(f"signalled through the pidfd: {sent}, expected {signalled}")
    return problems


def check_query(strace, machine_id, helper, probe):
    problems = []
    with tempfile.TemporaryDirectory() as scratch:
        hang = os.path.join(scratch, "hang")
        shutil.copy(probe, hang)
        for what, arguments, expected_status, signalled in (
                ("accepted call", [helper], 0, False),
                ("helper that outruns the timeout", ["--timeout", "300", hang], 3, True)):
            calls, status = trace(strace, [machine_id, *arguments], ["-e", f"trace={QUERY_CALLS}"])
            found = spawn_problems(calls, status, expected_status, signalled)
            if found:
                problems.append(f"{what}:\n    " + "\n    ".join(found) + "\n  --- trace:\n    "
                                + "\n    ".join(call.line for call in calls))
    return report(f"{machine_id} does not hold its helper through a pidfd", problems,
                  "both calls hold the helper through its pidfd")


def main(argv):
    if argv[1:2] == ["tool"] and len(argv) >= 7:
        return check_tool(*argv[2:])
    if argv[1:2] == ["query"] and len(argv) == 6:
        return check_query(*argv[2:])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
