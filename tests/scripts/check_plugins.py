#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A host program in a folder of its own, with a decoy under the helper's
name beside it, loads modules that each lie in a folder of their own
beside their helper, and calls each one's entry point with the bare name:
each must print what its own helper answers. Each failure named, exit
status 1.

usage: check_plugins.py WORK_DIR HOST MODE HELPER_NAME DECOY [--windows-paths] [--relative]
                        [--emulator COMMAND...] [--reference COMMAND...]
                        --module FILE LINE HELPER [BESIDE...] [--module ...]
  WORK_DIR: a scratch folder (emptied first); MODE: local, global or
  deleted, as plugin-host takes it; HELPER_NAME: the bare name; DECOY: the
  program put beside the host under that name; --module: a module, the
  line its call must print ("status text"; "@reference" in it stands for
  what --reference prints), its helper and the files that lie beside it;
  --relative: each module named by its path from the working directory;
  --windows-paths: Wine's Z: paths.
"""
import argparse
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written beside the sources
from report import report  # noqa: E402
from runs import run  # noqa: E402


def place(work_dir, file, folder, name):
    """Lays file out as folder/name, the folders writable by their owner
    alone, whatever the umask: a helper is looked for only in such folders."""
    os.makedirs(folder, exist_ok=True)
    for path in (work_dir, folder):
        os.chmod(path, 0o755)
    shutil.copyfile(file, os.path.join(folder, name))
    os.chmod(os.path.join(folder, name), 0o700)


def main(argv):
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--windows-paths", action="store_true")
    parser.add_argument("--relative", action="store_true")
    parser.add_argument("--reference", nargs="+")
    parser.add_argument("--emulator", nargs="+", default=[])
    for name in ("work_dir", "host", "mode", "helper_name", "decoy"):
        parser.add_argument(name)
    parser.add_argument("--module", nargs="+", action="append", required=True,
                        metavar=("FILE", "LINE"))
    args = parser.parse_args(argv[1:])
    work_dir = args.work_dir
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(work_dir)
    host = os.path.join(work_dir, "host", os.path.basename(args.host))
    place(work_dir, args.host, os.path.dirname(host), os.path.basename(host))
    place(work_dir, args.decoy, os.path.dirname(host), args.helper_name)
    reference = ""
    if args.reference:
        status, reference, _ = run(args.reference)
        if status != 0:
            sys.exit(f"the reference {' '.join(args.reference)} failed: {status}")
        reference = reference.strip()
    paths, expected = [], ""
    for index, (file, line, helper, *beside) in enumerate(args.module):
        folder = os.path.join(work_dir, f"module-{index}")
        name = os.path.basename(file)
        place(work_dir, file, folder, name)
        place(work_dir, helper, folder, args.helper_name)
        for other in beside:
            place(work_dir, other, folder, os.path.basename(other))
        path = os.path.join(folder, name)
        if args.relative:
            path = f"module-{index}/{name}"
        elif args.windows_paths:
            path = "Z:" + path
        paths.append(path)
        expected += line.replace("@reference", reference) + "\n"
    command = [*args.emulator, host, args.mode, args.helper_name, *paths]
    status, out, err = run(command, timeout=300, cwd=work_dir)
    out = out.replace("\r\n", "\n").replace(" \n", "\n")  # a status with no text
    problems = []
    if status != 0 or out != expected:
        problems.append(f"exited {status}, wrote:\n{out}\nwanted:\n{expected}stderr:\n{err}")
    return report(f"{os.path.basename(host)} {args.mode} {args.helper_name} {' '.join(paths)}",
                  problems, f"{args.mode}: each module read its own helper's answer:\n{out}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
