#!/bin/sh
# SPDX-License-Identifier: MIT
# Called as scripts/check_syscalls.py calls strace (-qq -o LOG PROGRAM ...):
# logs start-up and exit alone for do-nothing, and for any other program one
# call more, which the log leaves unended as for a call never come back from.
log=$3
shift 3
{
  echo 'execve("'"$1"'", ["'"$1"'"], 0x7ffd0 /* 1 var */) = 0'
  case "$1" in
    */do-nothing) ;;
    *) echo 'pause(' ;;
  esac
  echo 'exit_group(0)                           = ?'
} >"$log"
