# shellcheck shell=bash
# SPDX-License-Identifier: MIT
# Sourced by scripts/run and scripts/test: a step's output goes to the log,
# and only a failing step shows it, without ninja's progress lines, so that
# the compiler's or CMake's own message is what stands on the screen.

# step LOG WHAT COMMAND...: runs COMMAND with its output appended to LOG.
step() {
  local log=$1 what=$2 part status=0
  shift 2
  part=$(mktemp)
  "$@" >"$part" 2>&1 || status=$?
  cat "$part" >>"$log"
  if [ "$status" -ne 0 ]; then
    printf '%s failed (status %d):\n' "$what" "$status"
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$part" | sed 's/^/  /'
    printf 'whole log: %s\n' "$log"
  fi
  rm -f "$part"
  return "$status"
}
