#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs its arguments, a Node.js command, as an application's own run has
# them: standard input on the null device (Node's Windows build under Wine
# waits on a terminal's input otherwise), and its output into a file, shown
# once it ends (under Wine it cannot open a pipe as its stdout or stderr).
out=$(mktemp) || exit 1
"$@" </dev/null >"$out" 2>&1
status=$?
cat "$out"
rm -f "$out"
exit "$status"
