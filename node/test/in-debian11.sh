#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command inside the Debian 11 root ROOT, with each FOLDER (sources,
# trees) at its own path there and a /proc of its own, in mount and PID
# namespaces of its own that end with it. Needs root; prints "SKIP: " and
# why without.
#   node/test/in-debian11.sh ROOT FOLDER... -- COMMAND...
root=$1
shift
if [ ! -f "$root/.complete" ]; then
  echo "SKIP: no Debian 11 root in $root (node/prerequisites makes it, as root)"
  exit 0
elif [ "$(id -u)" -ne 0 ] || ! unshare --mount --pid --fork true 2>/dev/null; then
  echo "SKIP: entering a Debian 11 root needs root and mount namespaces"
  exit 0
fi
exec unshare --mount --pid --fork sh -euc '
  root=$1
  shift
  mount --make-rprivate /
  while [ "$1" != -- ]; do
    mkdir -p "$root$1"
    mount --bind "$1" "$root$1"
    shift
  done
  shift
  mount -t proc proc "$root/proc"
  exec chroot "$root" "$@"' sh "$root" "$@"
