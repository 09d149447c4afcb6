#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes an arm64 Linux sysroot for the aarch64 Mach-O runner, to be run with
# qemu-aarch64 -L SYSROOT: the C library, GCC's object runtime and GNUstep
# Base, with everything they depend on, as Debian's arm64 packages of this
# machine's release, unpacked (never installed). The packages come through
# a private apt configuration: this machine's sources, its own lists and
# dpkg architectures untouched. Nothing needs root.
#   usage: make-arm64-sysroot.sh SYSROOT APT_STATE
# APT_STATE keeps the arm64 lists and the downloaded packages, so that a
# sysroot made again downloads only what changed.
set -euo pipefail
sysroot=$1 state=$2

mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
: >"$state/status" # nothing installed: apt resolves the whole closure
apt_options=(-o APT::Architecture=arm64 -o APT::Architectures=arm64
             -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
             -o "Dir::State::status=$state/status" -o APT::Install-Recommends=false)
# As root, apt downloads as its own unprivileged user, who may not reach the build tree.
[ "$(id -u)" -ne 0 ] || apt_options+=(-o APT::Sandbox::User=root)
apt-get -qq "${apt_options[@]}" update

# GNUstep Base's package is named after its soname, which differs from one
# release to the next (libgnustep-base1.28 on Debian 12): the one this
# release's development package depends on.
base=$(apt-cache "${apt_options[@]}" depends libgnustep-base-dev |
       sed -n 's/^  Depends: \(libgnustep-base[0-9.]*\)$/\1/p')
[ -n "$base" ] || { echo "no GNUstep Base library package for arm64" >&2; exit 1; }
wanted=(libc6 libobjc4 "$base")

# Exactly the packages of this closure, not whatever older ones the cache
# holds; listed against an empty cache, since apt lists only what it lacks.
mkdir -p "$state/none/partial"
debs=$(apt-get -qq "${apt_options[@]}" -o "Dir::Cache::archives=$state/none" \
         install --print-uris -y "${wanted[@]}" | awk '{print $2}')
apt-get -qq "${apt_options[@]}" install --download-only -y "${wanted[@]}" >/dev/null

# lib is usr/lib, as on a merged-/usr system: otherwise qemu finds nothing
# under SYSROOT/lib and quietly takes this machine's x86-64 files instead.
rm -rf "$sysroot.new"
mkdir -p "$sysroot.new/usr/lib" "$sysroot.new/etc"
ln -s usr/lib "$sysroot.new/lib"
for deb in $debs; do
  dpkg-deb --fsys-tarfile "$state/cache/archives/$deb" |
    tar -x -C "$sysroot.new" --keep-directory-symlink --no-same-owner \
        --exclude=./usr/share/doc --exclude=./usr/share/man
done
# An empty cache: the loader searches the sysroot's folders, not this machine's cache.
: >"$sysroot.new/etc/ld.so.cache"
rm -rf "$sysroot"
mv "$sysroot.new" "$sysroot"
echo "arm64 sysroot: $(wc -w <<<"$debs") packages ($base) in $sysroot"
