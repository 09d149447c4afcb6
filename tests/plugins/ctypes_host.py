# SPDX-License-Identifier: MIT
"""A Python program that loads the shared libraries through ctypes, as a
foreign-function interface does, and with the helper's key given at run
time reads the helper's identifier and one derived from it; each compared
in the same run with what machine-id prints and with Python's own
HMAC-SHA256. Another key is refused by the helper, a key the library
refuses by the library. Then the query library copied into a folder of its
own beside the helper finds it there by its bare name.

ctypes_host.py QUERY_LIBRARY DERIVED_LIBRARY HELPER MACHINE_ID VERSION WORK_DIR KEY
(KEY: first mask, multiplier, second mask, addend, comma-separated)
Exits 0 when everything agrees, 1 saying what did not."""

import ctypes
import hashlib
import hmac
import os
import shutil
import subprocess
import sys

APP_ID = b"com.example.ctypes-host"
TIMEOUT_MS = 10000


class Key(ctypes.Structure):
    """machine_id_key: the four constants, each a uint32_t."""
    _fields_ = [("first_mask", ctypes.c_uint32), ("multiplier", ctypes.c_uint32),
                ("second_mask", ctypes.c_uint32), ("addend", ctypes.c_uint32)]


def load(path):
    library = ctypes.CDLL(path)
    return library


def declare(function, result, *arguments):
    function.restype = result
    function.argtypes = list(arguments)
    return function


def query_functions(library):
    text = ctypes.c_char_p
    size = ctypes.c_size_t
    ms = ctypes.c_uint32
    key = ctypes.POINTER(Key)
    return {
        "query": declare(library.machine_id_query_keyed, ctypes.c_int, key, text, ctypes.c_char_p,
                         size, ms),
        "beside": declare(library.machine_id_query_beside_module_keyed, ctypes.c_int, key, text,
                          ctypes.c_char_p, size, ms),
        "band": declare(library.machine_id_key_band, ctypes.c_int, key),
        "version": declare(library.machine_id_query_version, ctypes.c_uint32),
        "status_text": declare(library.machine_id_status_text, ctypes.c_char_p, ctypes.c_int),
    }


def machine_id(command, *arguments):
    done = subprocess.run([command, *arguments], capture_output=True, check=False)
    if done.returncode != 0:
        raise SystemExit(f"machine-id {' '.join(arguments)} exited {done.returncode}: {done.stderr!r}")
    return done.stdout.rstrip(b"\n")


def main(query_path, derived_path, helper, command, version, work_dir, key_text):
    problems = []
    key = Key(*(int(part) for part in key_text.split(",")))
    query = query_functions(load(query_path))
    derived = declare(load(derived_path).machine_id_query_derived_keyed, ctypes.c_int,
                      ctypes.POINTER(Key), ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t,
                      ctypes.c_char_p, ctypes.c_size_t, ctypes.c_uint32)

    major, minor, patch = (int(part) for part in version.split("."))
    if query["version"]() != major * 1000000 + minor * 1000 + patch:
        problems.append(f"machine_id_query_version() is {query['version']()}, not {version}'s")
    if query["status_text"](1) != b"refused: the helper wrote nothing":
        problems.append(f"machine_id_status_text(1) is {query['status_text'](1)!r}")

    out = ctypes.create_string_buffer(4096)
    status = query["query"](key, os.fsencode(helper), out, len(out), TIMEOUT_MS)
    raw = out.value
    expected_raw = machine_id(command, "--key", key_text, helper)
    if status != 0 or raw != expected_raw:
        problems.append(f"machine_id_query_keyed: status {status}, {raw!r}; "
                        f"machine-id: {expected_raw!r}")
    # Another key, one constant off: the helper refuses it (1). One whose
    # band is below [-2^12, 2^12): the library refuses it (9), -1 its band.
    other = Key(key.first_mask ^ 1, key.multiplier, key.second_mask, key.addend)
    narrow = Key(0, 524288, 0, 1)
    for name, given, expected in (("another key", other, 1), ("a narrow key", narrow, 9)):
        status = query["query"](given, os.fsencode(helper), out, len(out), TIMEOUT_MS)
        if status != expected or out.value != b"":
            problems.append(f"{name}: status {status}, {out.value!r}; not {expected}")
    if query["band"](key) < 12 or query["band"](narrow) != -1:
        problems.append(f"machine_id_key_band: {query['band'](key)}, {query['band'](narrow)}")

    app = ctypes.create_string_buffer(APP_ID, len(APP_ID))
    digest = ctypes.create_string_buffer(65)
    status = derived(key, os.fsencode(helper), app, len(APP_ID), digest, len(digest), TIMEOUT_MS)
    by_python = hmac.new(expected_raw, APP_ID, hashlib.sha256).hexdigest().encode()
    by_command = machine_id(command, "--key", key_text, "--app", APP_ID.decode(), helper)
    if status != 0 or digest.value != by_python or digest.value != by_command:
        problems.append(f"machine_id_query_derived_keyed: status {status}, {digest.value!r}; "
                        f"Python's hmac: {by_python!r}; machine-id --app: {by_command!r}")

    # The library in a folder of its own, its helper beside it: found by the bare name.
    folder = os.path.join(work_dir, "library")
    shutil.rmtree(work_dir, ignore_errors=True)
    os.makedirs(folder)
    copied = os.path.join(folder, os.path.basename(query_path))
    shutil.copy2(query_path, copied)
    shutil.copy2(helper, os.path.join(folder, "helper"))
    beside = query_functions(load(copied))["beside"]
    out = ctypes.create_string_buffer(4096)
    status = beside(key, b"helper", out, len(out), TIMEOUT_MS)
    if status != 0 or out.value != expected_raw:
        problems.append(f"machine_id_query_beside_module_keyed: status {status}, {out.value!r}")

    for problem in problems:
        print(problem, file=sys.stderr)
    if not problems:
        print(f"ctypes read {raw.decode()} and its derived {digest.value.decode()}, as machine-id")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) != 8:
        raise SystemExit(__doc__)
    sys.exit(main(*sys.argv[1:]))
