#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""One case of the folder rule for a bare name: a helper staged in folders
of the modes and owners given, beside each caller that looks for it there
(a program, machine-id, beside itself; a plug-in linking the static kit,
beside itself; a program linking it, beside the module, and where
machine_id_locate says the name leads), each run as its user would: the
status every one of them must get, and the identifier when it is read.
Other owners are staged by chown: root's alone, and it skips (77) where
the scratch folder's own way from the root is not one the rule trusts.
Each failure named, exit status 1.

usage: check_lookup_trust.py WORK_DIR FOLDERS HELPER_FILE root|alice EXPECTED PROGRAM
                             STATIC_CALLER HOST PLUGIN HELPER HELPER_NAME [--via=link]
                             --reference COMMAND...
  FOLDERS: mode[:owner],... the folders from the outermost down to the one
    that holds the callers and the helper (owner root, alice or bob)
  HELPER_FILE: mode[:owner] | link:owner>mode (a link of that owner to the
    helper in a folder of that mode beside the others; rlink: the same by a
    relative path; dlink: through a link to that folder) | none
  --via=link: the callers started by a path through a link to their folder
  root|alice: who runs the callers; EXPECTED: the status each must get
  PROGRAM: machine-id; STATIC_CALLER: lookup-caller; HOST: plugin-host
"""
import argparse
import os
import re
import shutil
import stat
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402

UIDS = {"root": 0, "alice": 65534, "bob": 65533}
# What machine-id --verbose says last of a helper it did not start, by status.
WHY_NOT_STARTED = {2: "no such file, or no program",
                   10: "another user's or writable by others, or a folder above it is"}


def apply(setting, path):
    """Sets path's mode and owner from setting, mode[:owner]."""
    mode, _, owner = setting.partition(":")
    uid = UIDS[owner or "root"]
    os.chown(path, uid, uid, follow_symlinks=False)
    os.chmod(path, int(mode, 8))


def place(file, folder, name):
    """Copies file to folder/name, for every user to run."""
    shutil.copyfile(file, os.path.join(folder, name))
    os.chmod(os.path.join(folder, name), 0o755)


def untrusted_way(work_dir, runner):
    """Why the scratch folder cannot hold the case (other owners need root;
    the rule needs the folder's own way from the root to be one it trusts
    and, run as another user, one it may pass), or None."""
    try:
        os.chown(work_dir, UIDS["bob"], UIDS["bob"], follow_symlinks=False)
    except PermissionError:
        return "staging files of other owners needs root (chown refused)"
    os.chown(work_dir, 0, 0, follow_symlinks=False)
    os.chmod(work_dir, 0o755)
    folder = work_dir
    while folder != "/":
        folder = os.path.dirname(folder)
        info = os.stat(folder)
        mode = stat.S_IMODE(info.st_mode)
        shown = f"{mode:o} {info.st_uid}"
        if info.st_uid != 0 or (mode & 0o022 and not mode & stat.S_ISVTX):
            return f"{folder}, above the scratch folder, is not root's alone ({shown})"
        if runner == "alice" and not mode & 0o001:
            return f"{folder} cannot be passed by another user ({shown})"
    return None


def stage(args):
    """Lays out the host, the chain of folders with the callers and the
    helper; gives the helper's path and the folder the callers start from."""
    work_dir = args.work_dir
    os.makedirs(os.path.join(work_dir, "host"))
    place(args.host, os.path.join(work_dir, "host"), os.path.basename(args.host))
    where, chain = os.path.join(work_dir, "chain"), []
    for setting in args.folders.split(","):
        where = os.path.join(where, "d")
        chain.insert(0, (where, setting))  # innermost first: modes last outwards
    os.makedirs(where)
    place(args.program, where, "machine-id")
    place(args.static_caller, where, "lookup-caller")
    place(args.plugin, where, os.path.basename(args.plugin))
    helper = os.path.join(where, args.helper_name)
    link = re.fullmatch(r"(r|d)?link:([a-z]+)>(.+)", args.helper_file)
    if link:
        kind, owner, target_mode = link.groups()
        target = os.path.join(work_dir, "target")
        os.makedirs(target)
        place(args.helper, target, args.helper_name)
        apply(target_mode, target)
        points = os.path.join(target, args.helper_name)
        if kind == "r":
            points = os.path.relpath(points, where)
        elif kind == "d":
            os.symlink(target, os.path.join(work_dir, "target-link"))
            points = os.path.join(work_dir, "target-link", args.helper_name)
        os.symlink(points, helper)
        os.chown(helper, UIDS[owner], UIDS[owner], follow_symlinks=False)
    elif args.helper_file != "none":
        place(args.helper, where, args.helper_name)
        apply(args.helper_file, helper)
    for path, setting in chain:
        apply(setting, path)
    start = where
    if args.via == "link":
        start = os.path.join(work_dir, "via")
        os.symlink(where, start)
    return helper, start


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    for name in ("work_dir", "folders", "helper_file"):
        parser.add_argument(name)
    parser.add_argument("runner", choices=("root", "alice"))
    parser.add_argument("expected", type=int)
    for name in ("program", "static_caller", "host", "plugin", "helper", "helper_name"):
        parser.add_argument(name)
    parser.add_argument("--via", choices=("", "link"), default="")
    parser.add_argument("--reference", nargs="+", required=True)
    args = parser.parse_args(argv[1:])
    shutil.rmtree(args.work_dir, ignore_errors=True)
    os.makedirs(args.work_dir)
    why = untrusted_way(args.work_dir, args.runner)
    if why:
        print(f"SKIP: {why}")
        return 77
    helper, start = stage(args)
    status, identifier, _ = run(args.reference)
    identifier = identifier.strip()
    if status != 0 or not identifier:
        sys.exit(f"the reference {' '.join(args.reference)} gave nothing ({status})")
    runner = ([] if args.runner == "root" else
              ["setpriv", f"--reuid={UIDS['alice']}", f"--regid={UIDS['alice']}", "--clear-groups"])
    host_dir = os.path.join(args.work_dir, "host")
    expected = args.expected
    problems = []

    # machine-id prints the identifier alone, its status the exit status;
    # with --verbose, on stderr first the file the name meant, last why it
    # did not start.
    said = f"{identifier}\n" if expected == 0 else ""
    told = f"^helper {re.escape(helper)}\n"
    if expected in WHY_NOT_STARTED:
        told += f".*\nmachine-id: {re.escape(helper)}: {re.escape(WHY_NOT_STARTED[expected])}\n\\Z"
    command = [*runner, os.path.join(start, "machine-id"), "--verbose", args.helper_name]
    got, out, err = run(command, cwd=host_dir)
    if got != expected or out != said or not re.search(told, err, re.DOTALL):
        problems.append(f"machine-id --verbose {args.helper_name} in {start}: exited {got}, "
                        f"wrote [{out}]\n    wanted {expected} [{said}]\n    stderr [{err}]\n"
                        f"    wanted /{told}/")
    text = f" {identifier}" if expected == 0 else " "
    for wanted, command in (
            (f"{expected}{text}\n", [os.path.join(host_dir, os.path.basename(args.host)), "local",
                                     args.helper_name,
                                     os.path.join(start, os.path.basename(args.plugin))]),
            (f"located {expected} {helper}\nquery {expected}{text}\n",
             [os.path.join(start, "lookup-caller"), args.helper_name])):
        got, out, err = run([*runner, *command], cwd=host_dir)
        if out != wanted:
            problems.append(f"{' '.join([*runner, *command])}\n    exited {got}, wrote [{out}]\n"
                            f"    wanted [{wanted}]\n    stderr [{err}]")
    return report(f"folders {args.folders}, helper {args.helper_file} {args.via}, run as "
                  f"{args.runner}", problems, f"each caller got {expected}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
