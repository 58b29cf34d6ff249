#!/bin/bash
# scripts/check-packages.sh — the packages as users and integrators get them:
#   1. scripts/package.sh makes the amd64, arm64 and armhf packages (reusing
#      build/<target> where the test stages built them);
#   2. lintian passes on each, every tag shown (info and pedantic included)
#      unless an override in packaging/lintian gives its reason;
#   3. each packaged plug-in has the target attributes docs/integrators.md
#      states, and one version runs through everything: CMake's project
#      version is the packages' Version, `lumora-host --version` and the
#      effect record's number (1.3.0 is 1300);
#   4. the amd64 packages install with apt-get; Ardour (headless) loads the
#      installed /usr/lib/vst/veltra-lumora.so (scripts/ardour-check.sh: a
#      host crash with no frame of ours is retried and reported apart, up to
#      three runs), /usr/bin/lumora-host reads it
#      and its manual page is found; removed again, no file of theirs is left;
#   5. each ARM pair, unpacked, loads its plug-in in its own lumora-host under
#      qemu, and runs a short bench.
# Run as root (apt-get) on a machine set up by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
fail() { echo "check-packages: FAIL: $*" >&2; exit 1; }
step() { echo "== $*"; }
[ "$(id -u)" = 0 ] || fail "run as root: the amd64 packages are installed with apt-get"

step "build the packages"
scripts/package.sh
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/x86_64/CMakeCache.txt)
IFS=. read -r major minor patch <<<"$version"
number=$((major * 1000 + minor * 100 + patch * 10))
out=$(pwd)/out/packages
debs=()
for arch in amd64 arm64 armhf; do
    for package in veltra-lumora-vst lumora-host; do
        deb=$out/${package}_${version}_$arch.deb
        [ -f "$deb" ] || fail "no $deb"
        debs+=("$deb")
    done
done

step "lintian"
if ! lintian --fail-on error,warning,info,pedantic --display-info --pedantic "${debs[@]}" >"$out/lintian.log" 2>&1; then
    grep -v "running with root privileges" "$out/lintian.log" >&2
    fail "lintian reports tags without an override"
fi
# Root may run lintian here: it only reads the packages.
grep -v "running with root privileges" "$out/lintian.log" || true
echo "lintian: no tag on the ${#debs[@]} packages beyond the overrides in packaging/lintian (with their reasons)"

step "what each package holds"
scratch=$(mktemp -d /tmp/check-packages.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
for arch in amd64 arm64 armhf; do
    case $arch in amd64) target=x86_64 ;; arm64) target=aarch64 ;; armhf) target=armhf ;; esac
    for package in veltra-lumora-vst lumora-host; do
        deb=$out/${package}_${version}_$arch.deb
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb has version $(dpkg-deb -f "$deb" Version), not $version"
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
        echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)"
        dpkg-deb -x "$deb" "$scratch/$arch"
    done
    tests/host/check_target_attributes.sh "$scratch/$arch/usr/lib/vst/veltra-lumora.so" "$target" docs/integrators.md ||
        fail "the $arch plug-in differs from what docs/integrators.md states"
    tests/host/check_library.sh "$scratch/$arch/usr/lib/vst/veltra-lumora.so" || fail "the $arch plug-in"
    ! readelf -d "$scratch/$arch/usr/bin/lumora-host" | grep -Eq "RPATH|RUNPATH" ||
        fail "the $arch lumora-host carries a run path of the build machine"
done

step "install the amd64 packages"
amd64=("$out/veltra-lumora-vst_${version}_amd64.deb" "$out/lumora-host_${version}_amd64.deb")
export DEBIAN_FRONTEND=noninteractive
apt-get purge -y -q veltra-lumora-vst lumora-host >/dev/null 2>&1 || true
# Every path the packages hold, and which of their folders exist beforehand.
for deb in "${amd64[@]}"; do dpkg-deb -c "$deb"; done | awk '{print substr($6, 2)}' | grep -v '^/$' | sort -u >"$scratch/paths"
while read -r path; do if [ -e "$path" ]; then echo "$path"; fi; done <"$scratch/paths" >"$scratch/existing"
apt-get install -y -q "${amd64[@]}" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get install"; }
grep -E "^(Unpacking|Setting up) " "$scratch/apt.log" || true
dpkg -L veltra-lumora-vst lumora-host | grep -E "\.so$|/bin/|man1"
[ "$(/usr/bin/lumora-host --version)" = "lumora-host $version" ] || fail "lumora-host --version: $(/usr/bin/lumora-host --version)"
echo "/usr/bin/lumora-host --version: $(/usr/bin/lumora-host --version)"
/usr/bin/lumora-host info /usr/lib/vst/veltra-lumora.so >"$scratch/info.txt" || fail "lumora-host info on the installed plug-in"
grep -E '^(effect|vendor|version|parameters):' "$scratch/info.txt"
grep -q "^version: *$number\$" "$scratch/info.txt" || fail "the effect record's version is not $number"
grep -q "^parameters: *232\$" "$scratch/info.txt" || fail "the installed plug-in does not show 232 parameters"
MANPAGER=cat MANWIDTH=80 man lumora-host 2>/dev/null | grep -q "lumora-host - loads a VST 2.4 plug-in library" ||
    fail "man lumora-host does not show the manual page"
echo "man lumora-host: $(MANPAGER=cat MANWIDTH=200 man lumora-host 2>/dev/null | sed -n '/^NAME/{n;p}' | sed 's/^ *//')"
step "Ardour loads the installed plug-in"
LUMORA_HOST=/usr/bin/lumora-host scripts/ardour-check.sh /usr/lib/vst/veltra-lumora.so

step "remove the amd64 packages"
apt-get purge -y -q veltra-lumora-vst lumora-host >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get purge"; }
grep -E "^(Removing|Purging) " "$scratch/apt.log" || true
left=$(while read -r path; do
    if [ -e "$path" ] && ! grep -qxF "$path" "$scratch/existing"; then echo "$path"; fi; done <"$scratch/paths")
[ -z "$left" ] || fail "left behind after removal: $left"
echo "nothing left: none of the $(wc -l <"$scratch/paths") paths the packages held exists, but for the folders that were there before ($(paste -sd' ' "$scratch/existing"))"

step "the ARM packages under qemu"
for arch in arm64 armhf; do
    case $arch in
        arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
        armhf) triple=arm-linux-gnueabihf qemu=qemu-arm ;;
    esac
    # The unpacked libsndfile stands in for the device's; the packaged
    # program carries no run path and finds it as it finds the system's.
    sndfile=${LUMORA_ARM_LIBS:-/opt/lumora-host-libs}/$triple/usr/lib/$triple
    run() { "$qemu" -L "/usr/$triple" -E "LD_LIBRARY_PATH=$sndfile:/usr/$triple/lib" "$scratch/$arch/usr/bin/lumora-host" "$@"; }
    [ "$(run --version)" = "lumora-host $version" ] || fail "$arch lumora-host --version: $(run --version)"
    run info "$scratch/$arch/usr/lib/vst/veltra-lumora.so" >"$scratch/info-$arch.txt" || fail "$arch: lumora-host info"
    grep -q "^version: *$number\$" "$scratch/info-$arch.txt" && grep -q "^parameters: *232\$" "$scratch/info-$arch.txt" ||
        fail "$arch: the plug-in does not show version $number and 232 parameters"
    run bench "$scratch/$arch/usr/lib/vst/veltra-lumora.so" --rounds 1 --block 256 --no-realtime >"$scratch/bench-$arch.txt" ||
        fail "$arch: lumora-host bench"
    echo "$arch: $(run --version); $(sed -n 2p "$scratch/info-$arch.txt" | sed 's/  */ /'), version $number, 232 parameters;" \
        "bench (under qemu, times meaningless): $(grep -c '%' "$scratch/bench-$arch.txt") rows"
done

echo "check-packages: passed ($((SECONDS - started)) s)"
