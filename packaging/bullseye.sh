#!/bin/bash
# packaging/bullseye.sh — Debian 11 (bullseye, glibc 2.31), the oldest system
# the packages are for, made with debootstrap from deb.debian.org and kept in
# a cache (LUMORA_BULLSEYE, default /var/cache/veltra-lumora/bullseye) that a
# fresh machine makes by itself. Run as root.
#
#   packaging/bullseye.sh sysroot     prints the path of a bullseye root that
#                                     also holds the C library's and libsndfile's
#                                     development files for amd64, arm64 and
#                                     armhf: lumora-host is built against it,
#                                     so it needs nothing newer than bullseye has
#   packaging/bullseye.sh root DIR    unpacks a fresh bullseye system into DIR
#                                     (package lists for amd64, arm64, armhf; the
#                                     ARM C library and libsndfile fetched
#                                     already, so apt installs without the network)
#   packaging/bullseye.sh run DIR CMD...   runs CMD in DIR's system (/proc mounted)
#   packaging/bullseye.sh remove DIR  removes such a system
set -euo pipefail
cache=${LUMORA_BULLSEYE:-/var/cache/veltra-lumora/bullseye}
mirror=http://deb.debian.org/debian
base=$cache/base.tar.gz
sysroot=$cache/sysroot
# What lumora-host and the plug-in need at run time on the ARM architectures,
# fetched once so that every later install works offline.
arm_runtime="libc6 libgcc-s1 libsndfile1"
# What lumora-host is linked against, for every architecture.
development="libc6-dev libsndfile1-dev"

fail() { echo "bullseye.sh: $*" >&2; exit 1; }
[ "$(id -u)" = 0 ] || fail "run as root (debootstrap, chroot)"

run() {  # run DIR CMD...: CMD in the system in DIR, /proc mounted meanwhile
    local dir=$1; shift
    mountpoint -q "$dir/proc" || mount -t proc proc "$dir/proc"
    local status=0
    LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$dir" "$@" || status=$?
    umount "$dir/proc"
    return $status
}

remove() {  # remove DIR: never follows a mount out of the folder
    local dir=$1
    [ -d "$dir" ] || return 0
    ! mountpoint -q "$dir/proc" || umount "$dir/proc"
    rm -rf --one-file-system "$dir"
}

make_base() {
    local work=$cache/base.new started=$SECONDS
    remove "$work"
    mkdir -p "$cache"
    echo "bullseye.sh: debootstrap bullseye (minbase) from $mirror" >&2
    # Bounded, as everything CI runs: a stalled mirror fails the step instead.
    timeout 900 debootstrap --variant=minbase bullseye "$work" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
        { tail -n 20 "$cache/debootstrap.log" >&2; remove "$work"; fail "debootstrap failed"; }
    cp /etc/resolv.conf "$work/etc/resolv.conf"
    run "$work" dpkg --add-architecture arm64
    run "$work" dpkg --add-architecture armhf
    run "$work" timeout 600 apt-get update -q >/dev/null
    local -a fetch=()
    for arch in arm64 armhf; do for p in $arm_runtime; do fetch+=("$p:$arch"); done; done
    run "$work" timeout 600 apt-get install -y -q --download-only "${fetch[@]}" >/dev/null
    tar -C "$work" -czf "$base.new" .
    mv "$base.new" "$base"
    remove "$work"
    echo "bullseye.sh: $base made in $((SECONDS - started)) s ($(du -sh "$base" | cut -f1))" >&2
}

make_root() {  # make_root DIR
    [ -f "$base" ] || make_base
    remove "$1"
    mkdir -p "$1"
    tar -C "$1" -xzf "$base"
}

make_sysroot() {
    local work=$sysroot.new started=$SECONDS
    make_root "$work"
    local -a dev=()
    for arch in amd64 arm64 armhf; do for p in $development; do dev+=("$p:$arch"); done; done
    run "$work" timeout 600 apt-get install -y -q --no-install-recommends "${dev[@]}" >"$cache/sysroot.log" 2>&1 ||
        { tail -n 20 "$cache/sysroot.log" >&2; remove "$work"; fail "the development packages do not install"; }
    run "$work" apt-get clean
    # A sysroot's links must stay inside it: the absolute ones (/lib64's
    # loader, the libraries' development links) would point into the build
    # machine's own folders.
    find "$work" -xdev -type l -lname '/*' | while read -r link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work$(readlink "$link")")" "$link"
    done
    remove "$sysroot"
    mv "$work" "$sysroot"
    # The layout the project's libsndfile look-up expects (LUMORA_ARM_LIBS):
    # <folder>/<triple>/usr/lib/<triple>.
    mkdir -p "$cache/triples"
    for triple in x86_64-linux-gnu aarch64-linux-gnu arm-linux-gnueabihf; do ln -sfn ../sysroot "$cache/triples/$triple"; done
    echo "bullseye.sh: $sysroot made in $((SECONDS - started)) s" >&2
}

case ${1:-} in
    sysroot)
        [ -f "$sysroot/usr/include/sndfile.h" ] && [ -e "$sysroot/usr/lib/arm-linux-gnueabihf/libsndfile.so" ] &&
            [ -d "$cache/triples" ] ||
            make_sysroot
        echo "$sysroot" ;;
    root) [ $# -eq 2 ] || fail "usage: bullseye.sh root DIR"; make_root "$2" ;;
    run) [ $# -ge 3 ] || fail "usage: bullseye.sh run DIR CMD..."; shift; run "$@" ;;
    remove) [ $# -eq 2 ] || fail "usage: bullseye.sh remove DIR"; remove "$2" ;;
    *) fail "usage: bullseye.sh sysroot | root DIR | run DIR CMD... | remove DIR" ;;
esac
