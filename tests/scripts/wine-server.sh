#!/bin/sh
# SPDX-License-Identifier: MIT
# start: a fresh prefix and a persistent server; stop: the server and the prefix.
# All streams go to /dev/null: Wine's background services keep what they
# inherit, and a pipe held open would hang whoever reads it.
set -u
: "${WINEPREFIX:?}"
case "${1:-}" in
  start)
    wineserver -k </dev/null >/dev/null 2>&1
    rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX" || exit 1
    wineserver -p </dev/null >/dev/null 2>&1 || exit 1
    wineboot -i </dev/null >/dev/null 2>&1 || exit 1
    ;;
  stop)
    wineserver -k </dev/null >/dev/null 2>&1
    wineserver -w </dev/null >/dev/null 2>&1
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
