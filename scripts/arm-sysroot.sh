#!/bin/bash
# scripts/arm-sysroot.sh ARCH PACKAGE... — prints the path of a sysroot that
# holds Debian's ARCH (arm64 or armhf) builds of PACKAGE... and every library
# their programs and libraries need, unpacked (`apt-get download` +
# `dpkg-deb -x`, never installed), for `qemu-aarch64 -L` / `qemu-arm -L`.
#
# What is needed is found from the binaries themselves: each ELF file's
# NEEDED entries that no unpacked file provides are looked for among the
# direct dependencies of the package that holds the file (Debian writes a
# library's package into the Depends of every package linked against it), and
# only a package holding one of those libraries is unpacked. Packages without
# a missing library (data, documentation, plug-ins) are left out; the guest
# finds arch-independent data such as /usr/share/ardour7 on the build machine
# itself, as qemu falls back to the host's path for what the sysroot lacks.
# Every round resolves at least one library or the script fails, naming what
# it could not find, so it always ends.
#
# The result is kept in $VELTRA_SYSROOTS (default /var/cache/veltra-sysroots),
# keyed by the architecture, the packages, their candidate versions and this
# script, and reused while the key holds; the downloaded .deb files are kept
# there too. A fresh machine builds it from Debian's archive alone (needs
# `dpkg --add-architecture ARCH` and `apt-get update`, as scripts/setup.sh
# does). For armhf pass --tmpfs: qemu-arm's 32-bit directory reading fails on
# ext4's 64-bit directory cookies, so the sysroot is copied to /dev/shm.
# Messages go to standard error; standard output is only the path.
set -euo pipefail
tmpfs=0
if [ "${1:-}" = --tmpfs ]; then tmpfs=1; shift; fi
[ $# -ge 2 ] || { echo "usage: scripts/arm-sysroot.sh [--tmpfs] arm64|armhf PACKAGE..." >&2; exit 2; }
arch=$1; shift
case $arch in
    arm64) triple=aarch64-linux-gnu ;;
    armhf) triple=arm-linux-gnueabihf ;;
    *) echo "arm-sysroot: unknown architecture $arch (arm64 or armhf)" >&2; exit 2 ;;
esac
roots=("$@")
cache=${VELTRA_SYSROOTS:-/var/cache/veltra-sysroots}
say() { echo "arm-sysroot: $*" >&2; }
fail() { say "FAIL: $*"; exit 1; }

versions=$(for p in "${roots[@]}"; do
    v=$(apt-cache policy "$p:$arch" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$v" ] && [ "$v" != "(none)" ] || fail "no candidate for $p:$arch (dpkg --add-architecture $arch; apt-get update)"
    echo "$p=$v"
done)
key=$( (echo "$arch"; echo "$versions"; sha256sum <"$0") | sha256sum | cut -c1-16)
root=$cache/$arch-$key
debs=$cache/debs-$arch
mkdir -p "$cache" "$debs"

contents() {  # contents DEB — its paths, listed once and kept beside it
    local list=$debs/.contents/$(basename "$1").list
    [ -f "$list" ] || { mkdir -p "$debs/.contents"; dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' >"$list.part" && mv "$list.part" "$list"; }
    cat "$list"
}

unpack_one() {  # unpack_one DEB NAME — into the sysroot, with its file list and NEEDED entries
    local deb=$1 name=$2
    dpkg-deb -x "$deb" "$root.part"
    contents "$deb" >"$root.part/.packages/$name.files"
    (cd "$root.part" && sed 's|^/||' ".packages/$name.files" | grep -v '^usr/share/' |
        while read -r f; do if [ -f "$f" ] && [ ! -L "$f" ]; then echo "$f"; fi; done |
        { xargs -r -d '\n' readelf -d 2>/dev/null || true; } | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort -u >".packages/$name.needed")
}

deb_of() {  # the newest downloaded .deb of a package, or nothing
    local f
    for f in $(ls -t "$debs/${1}_"*"_$arch.deb" 2>/dev/null || true); do echo "$f"; return 0; done
}

download() {  # download NAME... — into the cache, quietly
    local missing=() p
    for p in "$@"; do [ -n "$(deb_of "$p")" ] || missing+=("$p:$arch"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    (cd "$debs" && apt-get download -q -o APT::Sandbox::User=root "${missing[@]}" >/dev/null 2>"$root.part/.download.log") ||
        { cat "$root.part/.download.log" >&2; fail "apt-get download ${missing[*]}"; }
}

# The direct dependencies of packages built for ARCH, virtual ones by their
# providers (apt-cache names those as NAME:ARCH; architecture-independent
# packages, unqualified, hold no library for the guest).
depends_of() {
    apt-cache depends --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances \
        "${@/%/:$arch}" 2>/dev/null | awk -v q=":$arch" '
        /^ *\|?(Pre)?Depends: / { name = $2 }
        /^    [^ ]/ { name = $1 }
        name != "" && substr(name, length(name) - length(q) + 1) == q { print substr(name, 1, length(name) - length(q)) }
        { name = "" }' | sort -u
}

build() {
    local started=$SECONDS round=0 tried=" " expanded=" " p
    rm -rf "$root.part"
    mkdir -p "$root.part/.packages"
    say "building the $arch sysroot for ${roots[*]} in $root"
    download "${roots[@]}"
    for p in "${roots[@]}"; do unpack_one "$(deb_of "$p")" "$p"; tried="$tried$p "; done
    while :; do
        round=$((round + 1))
        find "$root.part" \( -type f -o -type l \) -name '*.so*' -printf '%f\n' | sort -u >"$root.part/.present"
        # Who needs a library that is not there yet, and has not been looked at.
        local wanting=() wanted="" list name miss
        for list in "$root.part"/.packages/*.needed; do
            name=$(basename "$list" .needed)
            miss=$(comm -23 "$list" "$root.part/.present")
            [ -n "$miss" ] || continue
            wanted+="$miss"$'\n'
            case "$expanded" in *" $name "*) ;; *) wanting+=("$name"); expanded="$expanded$name " ;; esac
        done
        [ ${#wanting[@]} -gt 0 ] || break
        wanted=$(printf '%s' "$wanted" | sort -u)
        # Their dependencies; a package that holds no library at all (a
        # transitional one) hands on to its own dependencies.
        local hop=("${wanting[@]}") added=0 looked=0
        while [ ${#hop[@]} -gt 0 ]; do
            local candidates=() next=() d deb
            for d in $(depends_of "${hop[@]}"); do
                case "$tried" in *" $d "*) ;; *) candidates+=("$d"); tried="$tried$d " ;; esac
            done
            [ ${#candidates[@]} -gt 0 ] || break
            download "${candidates[@]}"
            for d in "${candidates[@]}"; do
                deb=$(deb_of "$d")
                [ -n "$deb" ] || continue
                looked=$((looked + 1))
                if contents "$deb" | sed 's|.*/||' | grep -qxF -f <(echo "$wanted"); then
                    unpack_one "$deb" "$d"
                    added=$((added + 1))
                elif ! contents "$deb" | grep -q '\.so'; then
                    next+=("$d")
                fi
            done
            hop=("${next[@]}")
        done
        echo "round $round: $(echo "$wanted" | wc -l) libraries missing, $added of the $looked dependencies looked at unpacked" \
            >>"$root.part/.packages/rounds.log"
    done
    # What is still missing belongs to modules that a program only opens on
    # demand (e.g. plug-in GUI wrappers) and whose libraries their packages
    # merely recommend: named here, and a program that needs one fails to start.
    local left; left=$(for list in "$root.part"/.packages/*.needed; do
        miss=$(comm -23 "$list" "$root.part/.present" | paste -sd' ')
        [ -z "$miss" ] || echo "$(basename "$list" .needed) ($miss)"; done | paste -sd' ')
    [ -z "$left" ] || say "left out (not among the dependencies): $left"
    # Absolute links point into the build machine: make them relative.
    find "$root.part" -type l -lname '/*' | while read -r link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root.part$(readlink "$link")")" "$link"
    done
    printf '%s\n' "$versions" >"$root.part/.packages/ROOTS"
    rm -rf "$root"
    mv "$root.part" "$root"
    # Sysroots of other keys (older versions, an older script) go once unused
    # for a day: another checkout may still be using one.
    find "$cache" -mindepth 1 -maxdepth 1 -type d -name "$arch-*" ! -name "$(basename "$root")" -mmin +1440 -exec rm -rf {} +
    say "$(ls "$root"/.packages/*.files | wc -l) packages, $(du -sm --exclude=.packages "$root" | cut -f1) MB, built in $((SECONDS - started)) s"
}

[ -f "$root/.packages/ROOTS" ] || build
# The folder's time is when it was last used (dpkg-deb gave it a package's),
# which is what the clean-up above goes by.
touch "$root"
if [ $tmpfs = 1 ]; then
    shm=/dev/shm/veltra-sysroot-$arch-$key
    if [ ! -f "$shm/.packages/ROOTS" ]; then
        find /dev/shm -mindepth 1 -maxdepth 1 -type d -name "veltra-sysroot-$arch-*" ! -name "$(basename "$shm")" \
            -mmin +1440 -exec rm -rf {} +
        rm -rf "$shm.part"
        cp -a "$root" "$shm.part" && mv "$shm.part" "$shm"
    fi
    touch "$shm"
    root=$shm
fi
echo "$root"
