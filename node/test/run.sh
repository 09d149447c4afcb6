#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs its arguments, a Node.js command, with standard input on the null
# device, as an application's own run has it (Node's Windows build under
# Wine waits on a terminal's input otherwise).
exec "$@" </dev/null
