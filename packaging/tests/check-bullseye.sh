#!/bin/bash
# packaging/tests/check-bullseye.sh PACKAGES_DIR VERSION — the packages on
# Debian 11 (bullseye, glibc 2.31), the oldest system they are for: a fresh
# bullseye made by packaging/bullseye.sh, into which each architecture's
# plug-in and lumora-host packages are installed with apt-get in turn (the
# ARM ones beside the system as Debian's multiarch installs them: bullseye's
# own C library and libsndfile for arm64 or armhf). Then lumora-host runs
# `info`, `render` (WAV files written and read) and `bench` on the installed
# plug-in: natively in the chroot for
# amd64, under qemu-aarch64 / qemu-arm -L <the bullseye root> for the ARM
# ones, so that the program, the plug-in and every library they load are
# the installed ones. Each is purged again, and no file of theirs may be
# left. On the way, the armhf packages are refused on an ARMv6 processor.
# Run as root.
set -euo pipefail
cd "$(dirname "$0")/../.."
packages=$(realpath "$1") version=$2
started=$SECONDS
fail() { echo "check-bullseye: FAIL: $*" >&2; exit 1; }
root=$(mktemp -d /var/tmp/bullseye.XXXXXX)
trap 'packaging/bullseye.sh remove "$root"' EXIT
packaging/bullseye.sh root "$root"
in_root() { packaging/bullseye.sh run "$root" "$@"; }
echo "Debian $(cat "$root/etc/debian_version") in $root, $(in_root ldd --version | head -n 1)"

mkdir "$root/debs"
names=(veltra-lumora-vst lumora-host)
[ ! -f "$packages/veltra-lumora-lv2_${version}_amd64.deb" ] || names+=(veltra-lumora-lv2)
for arch in amd64 arm64 armhf; do
    debs=()
    for name in "${names[@]}"; do
        cp "$packages/${name}_${version}_$arch.deb" "$root/debs/"
        debs+=("/debs/${name}_${version}_$arch.deb")
    done
    for deb in "${debs[@]}"; do dpkg-deb -c "$root$deb"; done | awk '{print substr($6, 2)}' | grep -v '^/$' | sort -u >"$root/debs/paths"
    while read -r path; do if [ -e "$root$path" ]; then echo "$path"; fi; done <"$root/debs/paths" >"$root/debs/existing"

    if [ "$arch" = armhf ]; then
        # On an ARMv6 processor apt-get stops at the preinst and installs
        # nothing of ours: the system is shown a Raspberry Pi 1's
        # /proc/cpuinfo and `uname -m` (in a mount namespace of its own).
        mkdir -p "$root/debs/armv6"
        printf '#!/bin/sh\nif [ "$1" = -m ]; then echo armv6l; else exec /bin/uname "$@"; fi\n' >"$root/debs/armv6/uname"
        chmod +x "$root/debs/armv6/uname"
        status=0
        unshare --mount sh -c 'mount -t proc proc "$0/proc" && mount --bind "$1" "$0/proc/cpuinfo" && shift &&
            LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive chroot "$0" env PATH=/debs/armv6:/usr/sbin:/usr/bin:/sbin:/bin "$@"' \
            "$root" packaging/tests/cpuinfo/raspberry-pi-1.cpuinfo \
            timeout 600 apt-get install -y -q --no-install-recommends "${debs[@]}" >"$root/debs/apt.log" 2>&1 || status=$?
        [ $status -ne 0 ] || fail "armhf: apt-get installed on an ARMv6 processor"
        grep -q "needs an ARMv7-A processor or later" "$root/debs/apt.log" || { cat "$root/debs/apt.log"; fail "armhf: no reason given on ARMv6"; }
        for name in "${names[@]}"; do
            ! in_root dpkg-query -W -f '${db:Status-Status}\n' "$name:armhf" 2>/dev/null | grep -x installed >/dev/null ||
                fail "armhf: $name is installed on an ARMv6 processor"
        done
        echo "armhf: on an ARMv6 processor (a Raspberry Pi 1's cpuinfo, uname -m armv6l) apt-get refuses:"
        grep -m1 -A5 "needs an ARMv7-A processor" "$root/debs/apt.log" | sed 's/^/    /'
        # What apt-get left half-done there goes before the real install.
        in_root dpkg --purge "${names[@]/%/:armhf}" >/dev/null 2>&1 || true
        in_root apt-get -f install -y -q >/dev/null 2>&1 || true
    fi
    in_root timeout 600 apt-get install -y -q --no-install-recommends "${debs[@]}" >"$root/debs/apt.log" 2>&1 ||
        { cat "$root/debs/apt.log"; fail "$arch: apt-get install on Debian 11"; }
    echo "$arch: installed on Debian 11: $(grep -E '^Setting up ' "$root/debs/apt.log" | sed 's/^Setting up //; s/ ([^)]*) \.\.\.//' | paste -sd' ')"
    case $arch in
        amd64) qemu=() ;;
        arm64) qemu=(qemu-aarch64 -L "$root") ;;
        armhf) qemu=(qemu-arm -L "$root") ;;
    esac
    # The ARM program is given by its path in the host's view, the plug-in by
    # the path the program sees (qemu looks in the root first).
    # Each run bounded: a hang fails the check instead of the suite's time.
    host() { if [ "$arch" = amd64 ]; then in_root timeout 300 /usr/bin/lumora-host "$@"; else timeout 300 "${qemu[@]}" "$root/usr/bin/lumora-host" "$@"; fi; }
    if [ "$arch" != amd64 ]; then
        case $arch in arm64) triple=aarch64-linux-gnu ;; armhf) triple=arm-linux-gnueabihf ;; esac
        echo "$arch: its C library under qemu: $("${qemu[@]}" "$root/lib/$triple/libc.so.6" | head -n 1)"
    fi
    [ "$(host --version)" = "lumora-host $version" ] || fail "$arch: lumora-host --version: $(host --version 2>&1)"
    host info /usr/lib/vst/veltra-lumora.so >"$root/debs/info" || fail "$arch: lumora-host info"
    grep -q "^parameters: *232\$" "$root/debs/info" || fail "$arch: the installed plug-in does not show 232 parameters"
    # Audio files through Debian 11's libsndfile: a generated sine written as
    # 16-bit WAV, then read back and rendered again. (The ARM program is
    # given host paths, which qemu leaves alone when the root has no such file.)
    wav=/debs/render; [ "$arch" = amd64 ] || wav=$root/debs/render
    host render /usr/lib/vst/veltra-lumora.so --signal sine:1000 --duration 1 --level -6 --format 16 \
        --set "EQ Mode=Digital" -o "$wav-1.wav" --quiet >"$root/debs/render.log" 2>&1 &&
        host render /usr/lib/vst/veltra-lumora.so "$wav-1.wav" -o "$wav-2.wav" --quiet >>"$root/debs/render.log" 2>&1 ||
        { cat "$root/debs/render.log"; fail "$arch: lumora-host render"; }
    [ "$(grep -c '^written: .*(16-bit PCM' "$root/debs/render.log")" = 2 ] || { cat "$root/debs/render.log"; fail "$arch: the renders wrote no 16-bit WAV"; }
    echo "$arch: render: a sine to 16-bit WAV and that file through again, $(grep -m1 '^out:' "$root/debs/render.log" | sed 's/^out: *//')"
    rm -f "$root"/debs/render-*.wav
    bench_started=$SECONDS
    host bench /usr/lib/vst/veltra-lumora.so --rounds 1 --block 256 --no-realtime >"$root/debs/bench" ||
        { cat "$root/debs/bench"; fail "$arch: lumora-host bench"; }
    grep -q "median" "$root/debs/bench" || fail "$arch: the bench printed no median"
    echo "$arch: lumora-host $version, info (232 parameters) and bench ($(grep -c '%' "$root/debs/bench") rows," \
         "$((SECONDS - bench_started)) s$([ "$arch" = amd64 ] || echo ' under qemu, times meaningless')):"
    sed -n '1p; /median/p' "$root/debs/bench" | sed 's/^/    /'

    in_root apt-get purge -y -q "${names[@]/%/:$arch}" >"$root/debs/apt.log" 2>&1 ||
        { cat "$root/debs/apt.log"; fail "$arch: apt-get purge"; }
    left=$(while read -r path; do
        if [ -e "$root$path" ] && ! grep -qxF "$path" "$root/debs/existing"; then echo "$path"; fi; done <"$root/debs/paths")
    [ -z "$left" ] || fail "$arch: left behind after purging: $left"
    echo "$arch: purged, none of the $(wc -l <"$root/debs/paths") paths left (but the folders there before)"
    rm -f "$root"/debs/*.deb
done
echo "check-bullseye: passed ($((SECONDS - started)) s)"
