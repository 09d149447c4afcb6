#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The machine-id command as scripts use it, against the real helper and a
probe under the names that make it fail each way, all in a folder whose
name has spaces; a bare name beside machine-id from a working directory
with a planted program of that name; a folder with a non-ASCII name. Each
call's status, stdout and stderr (no line ending in a carriage return);
each failure named, exit status 1.

usage: check_machine_id.py [--windows-paths] [--no-random PROGRAM] [--no-crypto PROGRAM]
                           WORK_DIR HELPER PROBE VERSION KEY
                           --reference COMMAND... --command COMMAND...
  WORK_DIR: a scratch folder (emptied first); HELPER: the cpu-fingerprint
  program; PROBE: the probe program; VERSION: the project's; KEY: the
  tree's, as machine-id's --key takes it; --reference: the command that
  prints the identifier; --command: machine-id, after its emulator where
  it has one; --windows-paths: name the helpers by Windows paths (Z: is
  Wine's /); --no-random, --no-crypto: machine-id built with a failing
  random source, with failing crypto.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402

PAIR = "-?[0-9]+ -?[0-9]+"
# A usage error says what was wrong, then the synopsis.
USAGE = "\nusage: machine-id \\[--app ID\\][^\n]*\n[^\n]*--pair[^\n]*\n[^\n]*--help[^\n]*\n$"
WRITE_ERROR = "^machine-id: cannot write to stdout: [^\n]+\n$"
PROBE_NAMES = ("probe", "hang", "flood", "silent", "exit3", "nulbyte")


def matches(pattern, text):
    """Whether text holds what pattern matches, its "$" the end of text alone."""
    return re.search(re.sub(r"(?<!\\)\$$", r"\\Z", pattern), text, re.DOTALL) is not None


class Calls:
    """machine-id's calls and what they must give: the problems found."""

    def __init__(self, command, work_dir):
        self.command, self.work_dir, self.problems, self.count = command, work_dir, [], 0

    def expect(self, status, stdout_pattern, stderr_pattern, *args, limit=60, cwd=None,
               env=None, command=None, stdout=None):
        """Runs machine-id (or command) with args, in cwd (by default the
        work folder), with env's variables added, stdout into the file
        stdout if given (then read as empty), for at most limit seconds."""
        self.count += 1
        cwd = cwd or self.work_dir
        options = {"cwd": cwd, "env": {**os.environ, **(env or {})}}
        if stdout:
            with open(stdout, "wb") as sink:
                got, out, err = run([*(command or self.command), *args], limit, stdout=sink,
                                    **options)
        else:
            got, out, err = run([*(command or self.command), *args], limit, **options)
        if (got != status or not matches(stdout_pattern, out) or not matches(stderr_pattern, err)
                or "\r" in out or "\r" in err):
            shown = " ".join(a if a else "''" for a in args)
            self.problems.append(
                f"machine-id {shown} (in {cwd}, at most {limit} s)\n"
                f"    status {got}, expected {status}\n"
                f"    stdout [{out}], expected /{stdout_pattern}/, no CR\n"
                f"    stderr [{err}], expected /{stderr_pattern}/, no CR")


def helper_cpus():
    """The processors the probe must run on where this machine's processors
    are of one kind (no cpu_atom device, one size of level 3 cache): all
    this test may use, the helper being left unbound. Elsewhere processor
    0's kind, which the table over fixture topologies holds the library to."""
    sizes = set()
    for path in glob.glob("/sys/devices/system/cpu/cpu*/cache/index3/size"):
        with open(path) as f:
            sizes.add(f.read())
    if os.path.exists("/sys/devices/cpu_atom/cpus") or len(sizes) > 1:
        return "( [0-9]+)+"
    with open("/proc/self/status") as f:
        allowed = re.search(r"^Cpus_allowed_list:[ \t]*(.*)$", f.read(), re.MULTILINE).group(1)
    cpus = ""
    for part in allowed.split(","):  # the kernel's own list: 0-3,8,10-11
        first, _, last = part.partition("-")
        cpus += "".join(f" {cpu}" for cpu in range(int(first), int(last or first) + 1))
    return cpus


def make_folders(work_dir, helper, probe, program):
    """The folders of the calls: (folder, planted, non_ascii), each writable
    by its owner alone, whatever the umask (a bare name's helper is looked
    for only in such folders)."""
    ext = os.path.splitext(helper)[1]
    shutil.rmtree(work_dir, ignore_errors=True)
    folder, planted, non_ascii = (os.path.join(work_dir, name)
                                  for name in ("folder with spaces", "planted", "Jörg"))
    for path in (folder, planted, non_ascii):
        os.makedirs(path)
    for path in (work_dir, folder, planted, non_ascii):
        os.chmod(path, 0o755)
    for target in (f"{folder}/helper{ext}", f"{non_ascii}/helper{ext}", f"{folder}/--dashed{ext}"):
        shutil.copy(helper, target)
    shutil.copy(program, folder)
    for name in PROBE_NAMES:
        shutil.copy(probe, f"{folder}/{name}{ext}")
    # Run from the planted folder, these would answer for the helper (silent:
    # refused) or for a helper that is not beside machine-id at all.
    shutil.copy(probe, f"{planted}/helper{ext}")
    shutil.copy(probe, f"{planted}/only-planted{ext}")
    return folder, planted, non_ascii


def check_outcomes(calls, helper, named, identifier, cpus, work_dir):
    """The statuses and messages of one helper or probe each way."""
    calls.expect(0, f"^{identifier}\n$", "^$", helper)
    calls.expect(0, f"^{identifier}\n$", "^$", named["non_ascii"])
    calls.expect(0, f"^argc 3 {PAIR} \\| cpus{cpus}( \\|[^\n]*)?\n$", "^$", named["probe"])
    calls.expect(1, "^$", "refused: the helper wrote nothing\n$", named["silent"])
    calls.expect(2, "^$", "could not be started\n$", named["missing"])
    calls.expect(4, "^$", "wrote more than fits and was stopped, or left running where it may "
                 "not be signalled\n$", named["flood"])
    calls.expect(5, "^$", "the helper failed: [^\n]*\n$", named["exit3"])
    calls.expect(5, "^$", "the helper failed: [^\n]*\n$", named["nulbyte"])
    calls.expect(7, "^$", "bad argument: [^\n]*\n$", "")
    # --timeout bounds the whole call: the default of 10 s would outrun the limit.
    calls.expect(3, "^$", "did not end in time and was stopped, or left running where it may "
                 "not be signalled\n$", "--timeout", "500", named["hang"], limit=5,
                 env={"PROBE_PID_FILE": f"{work_dir}/hang.pid"})
    # --verbose tells the file and the pair on stderr alone.
    calls.expect(0, f"^{identifier}\n$",
                 f"^helper {re.escape(helper)}\nchallenge -?[0-9]+\nresponse -?[0-9]+\n$",
                 "--verbose", helper)


def check_keys(calls, helper, identifier, key):
    """--key gives the helpers' key at run time: the tree's reads the
    identifier, another (one constant off) is refused by the helper, one the
    library refuses is status 9, a narrow band is warned of, and --pair
    answers under the key given (2c + 1 under 0,1,0,1)."""
    first, rest = re.match(r"([0-9]+)(.*)", key).groups()
    other = f"{int(first) ^ 1}{rest}"
    calls.expect(0, f"^{identifier}\n$", "^$", "--key", key, helper)
    calls.expect(1, "^$", "^machine-id: [^\n]*: refused: the helper wrote nothing\n$",
                 "--key", other, helper)
    calls.expect(9, "^$", "^machine-id: --key 0,524288,0,1: bad key: [^\n]*\n$",
                 "--key", "0,524288,0,1", helper)
    calls.expect(1, "^$", "^machine-id: warning: the key's band of agreed challenges is "
                 "\\[-2\\^12, 2\\^12\\)\nmachine-id: [^\n]*: refused", "--key", "0,262144,0,1",
                 helper)
    calls.expect(0, "^77 155\n$", "^$", "--pair", "--key", "0,1,0,1", "77")
    calls.expect(0, "^-?[0-9]+ -?[0-9]+\n$", "^$", "--pair", "--key", key)


def check_bare_names(calls, named, identifier, planted, beside_machine_id, ext):
    """A bare name is the file beside machine-id, not one in the working
    directory; and --verbose, for one that was not started, tells which file
    it meant and why not."""
    beside = re.escape(named["only_planted"])
    calls.expect(2, "^$", f"^helper {beside}\n[^\n]*\n[^\n]*\nmachine-id: only-planted{ext}: the "
                 f"helper could not be started\nmachine-id: {beside}: no such file, or no "
                 "program\n$", "--verbose", f"only-planted{ext}", cwd=planted,
                 command=beside_machine_id)
    calls.expect(0, f"^{identifier}\n$", "^$", f"helper{ext}", cwd=planted,
                 command=beside_machine_id)
    calls.expect(2, "^$", "could not be started\n$", f"only-planted{ext}", cwd=planted,
                 command=beside_machine_id)


def check_usage(calls, helper, version):
    """The options, and each usage error named before the synopsis."""
    calls.expect(0, "^usage: machine-id ", "^$", "--help")
    calls.expect(0, f"^machine-id {re.escape(version)}\n$", "^$", "--version")
    calls.expect(0, f"^{PAIR}\n$", "^$", "--pair")
    calls.expect(0, "^77 -?[0-9]+\n$", "^$", "--pair", "77")
    calls.expect(0, "^usage: machine-id ", "^$", "-h")
    for stderr, *args in (
            (f"^machine-id: --pair takes one CHALLENGE at most, not also 88{USAGE}", "--pair",
             "77", "88"),
            (f"^machine-id: no HELPER given{USAGE}",),
            (f"^machine-id: --timeout takes 1 to 4294967295 \\(ms\\), not 0{USAGE}",
             "--timeout", "0", helper),
            (f"^machine-id: unknown option --bogus{USAGE}", "--bogus", helper),
            # A short option is no helper's name either.
            (f"^machine-id: unknown option -v{USAGE}", "-v", helper),
            (f"^machine-id: unknown option -v{USAGE}", "--verbose", "-v", helper),
            (f"^machine-id: a value must follow --timeout{USAGE}", "--timeout"),
            (f"^machine-id: --help takes no other argument{USAGE}", "--help", "--version"),
            (f"^machine-id: --help takes no other argument{USAGE}", "--verbose", "--help"),
            (f"^machine-id: --pair takes no other argument{USAGE}", "--timeout", "500", "--pair"),
            (f"^machine-id: one HELPER only, not also extra{USAGE}", helper, "extra"),
            ("^machine-id: one HELPER only, not also ", "--verbose", helper, helper),
            (f"^machine-id: --key takes FIRST,MULTIPLIER,SECOND,ADDEND, not 1,2,3{USAGE}",
             "--key", "1,2,3", helper),
            (f"^machine-id: --key takes FIRST,MULTIPLIER,SECOND,ADDEND, not 1,2,3,4,5{USAGE}",
             "--key", "1,2,3,4,5", helper),
            ("^machine-id: --key takes four decimals from 0 to 2147483647, not "
             f"1,2,3,2147483648{USAGE}", "--key", "1,2,3,2147483648", helper),
            (f"^machine-id: --key takes four decimals [^\n]*, not 1,,3,4{USAGE}", "--key",
             "1,,3,4", helper),
            (f"^machine-id: given twice: --key{USAGE}", "--key", "0,1,0,1", "--key", "0,1,0,1",
             helper),
            # Each option once: a second --app or --timeout would silently replace the first.
            (f"^machine-id: given twice: --app{USAGE}", "--app", "one", "--app", "two", helper),
            (f"^machine-id: given twice: --timeout{USAGE}", "--timeout", "500", "--timeout",
             "600", helper),
            (f"^machine-id: given twice: --verbose{USAGE}", "--verbose", "--verbose", helper),
            (f"^machine-id: no HELPER given{USAGE}", "--"),
            # Not a number past the 32-bit range that wraps at 2^64 to 500 or to 77.
            (f"^machine-id: --timeout takes [^\n]*, not 4294967296{USAGE}", "--timeout",
             "4294967296", helper),
            ("^machine-id: --timeout takes ", "--timeout", "18446744073709552116", helper),
            ("^machine-id: CHALLENGE is a decimal from -2147483648 to 2147483647, not "
             f"18446744073709551693{USAGE}", "--pair", "18446744073709551693")):
        calls.expect(64, "^$", stderr, *args)


def check_ends(calls, helper, identifier, beside_machine_id, ext):
    """"--" ends the options: the helper that follows is read, and so is one
    whose name begins with "--" (a bare name, beside machine-id); the whole
    32-bit range of --timeout."""
    calls.expect(0, f"^{identifier}\n$", "^$", "--timeout", "5000", "--", helper)
    calls.expect(0, f"^{identifier}\n$", "^$", "--", f"--dashed{ext}", command=beside_machine_id)
    calls.expect(64, "^$", f"^machine-id: unknown option --dashed{ext}{USAGE}", f"--dashed{ext}",
                 command=beside_machine_id)
    calls.expect(0, f"^{identifier}\n$", "^$", "--timeout", "4294967295", helper)


def closed_pipe_problems(command, helper):
    """A reader that has gone is the same write error as a full stdout, not
    the end of machine-id by SIGPIPE (141 in a shell): the reader ends
    before machine-id writes."""
    problems = []
    for args in ([helper], ["--help"]):
        read, write = os.pipe()
        reader = subprocess.Popen(["true"], stdin=read)
        os.close(read)
        writer = subprocess.Popen(["sh", "-c", 'sleep 1; exec "$@"', "sh", *command, *args],
                                  stdout=write, stderr=subprocess.PIPE)
        os.close(write)
        try:
            err = writer.communicate(timeout=60)[1].decode(errors="replace")
            got = writer.returncode
        except subprocess.TimeoutExpired:
            writer.kill()
            err, got = writer.communicate()[1].decode(errors="replace"), "timed out"
        reader.wait()
        if got != 74 or not matches(WRITE_ERROR, err):
            problems.append(f"machine-id {' '.join(args)} into a closed pipe: status {got}, "
                            f"expected 74\n    stderr [{err}], expected /{WRITE_ERROR}/")
    return problems


def outlived_problems(pid_file):
    """What the hanging probe started that outlives the call (the Linux
    probe writes its process ID; a zombie has ended)."""
    if not os.path.exists(pid_file):
        return ["the hanging probe wrote no process ID"]
    with open(pid_file) as f:
        pids = f.read().split()
    if not pids:
        return ["the hanging probe wrote no process ID"]
    problems = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except FileNotFoundError:
            continue
        if ") Z " not in stat:
            problems.append(f"process {pid} still runs after the timeout: {stat}")
    return problems


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--windows-paths", action="store_true")
    parser.add_argument("--no-random")
    parser.add_argument("--no-crypto")
    for name in ("work_dir", "helper", "probe", "version", "key"):
        parser.add_argument(name)
    parser.add_argument("--reference", nargs="+", required=True)
    parser.add_argument("--command", nargs="+", required=True)
    args = parser.parse_args(argv[1:])
    work_dir, ext = args.work_dir, os.path.splitext(args.helper)[1]
    folder, planted, non_ascii = make_folders(work_dir, args.helper, args.probe, args.command[-1])

    def named(path):
        return "Z:" + path.replace("/", "\\") if args.windows_paths else path

    names = {"helper": f"{folder}/helper{ext}", "non_ascii": f"{non_ascii}/helper{ext}",
             "missing": f"{folder}/no-such-helper{ext}",
             "only_planted": f"{folder}/only-planted{ext}",
             **{name: f"{folder}/{name}{ext}" for name in PROBE_NAMES}}
    names = {key: named(path) for key, path in names.items()}
    helper = names["helper"]
    status, identifier, _ = run(args.reference)
    if status != 0 or not identifier.strip():
        sys.exit(f"the reference gave nothing (status {status})")
    identifier = re.escape(identifier.strip())
    beside_machine_id = [*args.command[:-1], f"{folder}/{os.path.basename(args.command[-1])}"]

    calls = Calls(args.command, work_dir)
    check_outcomes(calls, helper, names, identifier, helper_cpus(), work_dir)
    check_bare_names(calls, names, identifier, planted, beside_machine_id, ext)
    check_keys(calls, helper, identifier, args.key)
    check_usage(calls, helper, args.version)
    check_ends(calls, helper, identifier, beside_machine_id, ext)
    # stdout that takes nothing: a status of its own, and why on stderr.
    for arguments in ([helper], ["--pair"], ["--pair", "77"], ["--help"], ["--version"]):
        calls.expect(74, "^$", WRITE_ERROR, *arguments, stdout="/dev/full")
    if not args.windows_paths:
        calls.problems += closed_pipe_problems(args.command, helper)
        calls.problems += outlived_problems(f"{work_dir}/hang.pid")
    if args.no_random:
        # With no random source nothing is started, and no pair printed.
        pid_file = f"{work_dir}/no-random.pid"
        calls.expect(6, "^$", "random source failed", "--pair", command=[args.no_random])
        calls.expect(6, "^$", "random source failed", names["probe"], command=[args.no_random],
                     env={"PROBE_PID_FILE": pid_file})
        if os.path.exists(pid_file):
            calls.problems.append("with no random source the probe was started")
    if args.no_crypto:
        # The identifier is read, then not derived: status 8, and nothing of it shown.
        calls.expect(8, "^$", "^machine-id: [^\n]*: the system's crypto failed: no identifier "
                     "derived \\(on Linux: Nettle could not be loaded, which the next derivation "
                     "tries again\\)\n$", "--app", "example", helper, command=[args.no_crypto])
        calls.expect(0, f"^{identifier}\n$", "^$", helper, command=[args.no_crypto])
    return report("machine-id does not answer as scripts use it", calls.problems,
                  f"{calls.count} calls of machine-id answer as scripts use it")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
