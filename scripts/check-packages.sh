#!/bin/bash
# scripts/check-packages.sh — the packages as users and integrators get them:
#   1. scripts/package.sh makes the amd64, arm64 and armhf packages (reusing
#      build/<target> where the test stages built them): the VST 2.4 plug-in,
#      the LV2 bundle (when the tree builds it), lumora-host, and the debug
#      symbols package of each;
#   2. lintian passes on each, every tag shown (info and pedantic included)
#      unless an override in packaging/lintian gives its reason;
#   3. each packaged plug-in has the target attributes docs/integrators.md
#      states, each stripped binary the build id of its debug file, and one
#      version runs through everything: CMake's project version is the
#      packages' Version, the changelog's, `lumora-host --version` and the
#      effect record's number (1.3.0 is 1300);
#   4. the armhf packages' preinst refuses an ARMv6 processor and passes the
#      others (packaging/tests/check-preinst.sh, on /proc/cpuinfo fixtures);
#   5. the amd64 packages install with apt-get; Ardour (headless) loads the
#      installed /usr/lib/vst/veltra-lumora.so (scripts/ardour-check.sh: a
#      host crash with no frame of ours is retried and reported apart, up to
#      three runs), lv2ls finds the installed LV2 bundle and Ardour loads it
#      (scripts/ardour-lv2-check.sh, on the installed files), /usr/bin/lumora-host
#      reads the plug-in and its manual page is found; removed again, no file
#      of theirs is left;
#   6. each ARM pair, unpacked, loads its plug-in in its own lumora-host under
#      qemu, and runs a short bench;
#   7. on Debian 11 (a bullseye system made with debootstrap): the packages of
#      every architecture install with apt-get, lumora-host runs `info`,
#      `render` and `bench` on the installed plug-in (the ARM ones under qemu with
#      bullseye's C library), and purge without a trace
#      (packaging/tests/check-bullseye.sh).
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
names=(veltra-lumora-vst lumora-host)
[ ! -f lv2/CMakeLists.txt ] || names+=(veltra-lumora-lv2)
debs=()
for arch in amd64 arm64 armhf; do
    for package in "${names[@]}"; do
        for deb in "$out/${package}_${version}_$arch.deb" "$out/${package}-dbgsym_${version}_$arch.deb"; do
            [ -f "$deb" ] || fail "no $deb"
            debs+=("$deb")
        done
    done
done
[ "$(dpkg-parsechangelog -l packaging/changelog -S Version)" = "$version" ] || fail "packaging/changelog is not at $version"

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
    for package in "${names[@]}"; do
        deb=$out/${package}_${version}_$arch.deb
        [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb has version $(dpkg-deb -f "$deb" Version), not $version"
        [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
        echo "$(basename "$deb"): Depends: $(dpkg-deb -f "$deb" Depends)$(dpkg-deb -f "$deb" Provides | sed 's/^./; Provides: &/')"
        dpkg-deb -x "$deb" "$scratch/$arch"
        # The debug symbols: one file per binary, named by the build id the
        # stripped binary carries, and the binary's link to it.
        dbgsym=$out/${package}-dbgsym_${version}_$arch.deb
        dpkg-deb -x "$dbgsym" "$scratch/$arch-dbgsym"
        [ "$(dpkg-deb -f "$dbgsym" Depends)" = "$package (= $version)" ] || fail "$dbgsym does not depend on $package (= $version)"
        for id in $(dpkg-deb -f "$dbgsym" Build-Ids); do
            debug=usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
            [ -f "$scratch/$arch-dbgsym/$debug" ] || fail "$dbgsym has no /$debug"
            readelf -S "$scratch/$arch-dbgsym/$debug" 2>/dev/null | grep '\.debug_info' >/dev/null || fail "/$debug holds no debug information"
            binary=$(find "$scratch/$arch/usr" -type f \( -name '*.so' -o -name lumora-host \) -print0 |
                while IFS= read -r -d '' f; do
                    if readelf -n "$f" | grep "Build ID: $id" >/dev/null; then echo "$f"; fi
                done | head -n 1)
            [ -n "$binary" ] || fail "no binary of $package has the build id $id"
            readelf -S "$binary" | grep '\.gnu_debuglink' >/dev/null && ! readelf -S "$binary" | grep '\.debug_info' >/dev/null ||
                fail "${binary#"$scratch/$arch"} is not stripped with a link to its debug file"
            echo "  ${binary#"$scratch/$arch"}: stripped, debug file /$debug"
        done
    done
    tests/host/check_target_attributes.sh "$scratch/$arch/usr/lib/vst/veltra-lumora.so" "$target" docs/integrators.md ||
        fail "the $arch plug-in differs from what docs/integrators.md states"
    tests/host/check_library.sh "$scratch/$arch/usr/lib/vst/veltra-lumora.so" || fail "the $arch plug-in"
    if [ -f lv2/CMakeLists.txt ]; then
        bundle=$scratch/$arch/usr/lib/lv2/veltra-lumora.lv2
        [ "$(cd "$bundle" && ls | paste -sd' ')" = "manifest.ttl presets.ttl veltra-lumora.so veltra-lumora.ttl" ] ||
            fail "the $arch LV2 bundle holds $(cd "$bundle" && ls | paste -sd' ')"
        tests/host/check_target_attributes.sh "$bundle/veltra-lumora.so" "$target" docs/integrators.md ||
            fail "the $arch LV2 library differs from what docs/integrators.md states"
        tests/host/check_library.sh "$bundle/veltra-lumora.so" lv2_descriptor || fail "the $arch LV2 library"
        echo "  LV2 bundle: $(cd "$bundle" && ls | paste -sd' ')"
    fi
    # lumora-host runs where the plug-in does: Debian 11's glibc 2.31 at most,
    # its C++ runtime linked in.
    newest=$(readelf -V -W "$scratch/$arch/usr/bin/lumora-host" | sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -V | tail -n 1)
    [ "$(printf '%s\n' "$newest" 2.31 | sort -V | tail -n 1)" = 2.31 ] || fail "the $arch lumora-host needs GLIBC_$newest"
    ! readelf -d "$scratch/$arch/usr/bin/lumora-host" | grep "libstdc++" >/dev/null || fail "the $arch lumora-host needs libstdc++"
    echo "  lumora-host: newest glibc symbol $newest, the C++ runtime linked in"
    ! readelf -d "$scratch/$arch/usr/bin/lumora-host" | grep -Eq "RPATH|RUNPATH" ||
        fail "the $arch lumora-host carries a run path of the build machine"
done

step "the armhf preinst on ARMv6 and other processors"
dpkg-deb -e "$out/veltra-lumora-vst_${version}_armhf.deb" "$scratch/armhf-control"
packaging/tests/check-preinst.sh "$scratch/armhf-control/preinst" || fail "the armhf preinst"
for package in "${names[@]}"; do
    dpkg-deb -e "$out/${package}_${version}_armhf.deb" "$scratch/control-$package"
    [ -x "$scratch/control-$package/preinst" ] || fail "the armhf $package has no preinst"
    grep -q "^$package needs an ARMv7-A processor" "$scratch/control-$package/preinst" || fail "the armhf $package preinst names another package"
done

step "install the amd64 packages"
amd64=()
for package in "${names[@]}"; do amd64+=("$out/${package}_${version}_amd64.deb"); done
export DEBIAN_FRONTEND=noninteractive
apt-get purge -y -q "${names[@]}" >/dev/null 2>&1 || true
# Every path the packages hold, and which of their folders exist beforehand.
for deb in "${amd64[@]}"; do dpkg-deb -c "$deb"; done | awk '{print substr($6, 2)}' | grep -v '^/$' | sort -u >"$scratch/paths"
while read -r path; do if [ -e "$path" ]; then echo "$path"; fi; done <"$scratch/paths" >"$scratch/existing"
apt-get install -y -q "${amd64[@]}" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get install"; }
grep -E "^(Unpacking|Setting up) " "$scratch/apt.log" || true
dpkg -L "${names[@]}" | grep -E "\.so$|\.ttl$|/bin/|man1"
[ "$(/usr/bin/lumora-host --version)" = "lumora-host $version" ] || fail "lumora-host --version: $(/usr/bin/lumora-host --version)"
echo "/usr/bin/lumora-host --version: $(/usr/bin/lumora-host --version)"
/usr/bin/lumora-host info /usr/lib/vst/veltra-lumora.so >"$scratch/info.txt" || fail "lumora-host info on the installed plug-in"
grep -E '^(effect|vendor|version|parameters):' "$scratch/info.txt"
grep -q "^version: *$number\$" "$scratch/info.txt" || fail "the effect record's version is not $number"
grep -q "^parameters: *232\$" "$scratch/info.txt" || fail "the installed plug-in does not show 232 parameters"
MANPAGER=cat MANWIDTH=80 man lumora-host 2>/dev/null | grep "lumora-host - loads a VST 2.4 plug-in library" >/dev/null ||
    fail "man lumora-host does not show the manual page"
echo "man lumora-host: $(MANPAGER=cat MANWIDTH=200 man lumora-host 2>/dev/null | sed -n '/^NAME/{n;p}' | sed 's/^ *//')"
step "Ardour loads the installed plug-in"
LUMORA_HOST=/usr/bin/lumora-host scripts/ardour-check.sh /usr/lib/vst/veltra-lumora.so

step "LV2 hosts find the installed bundle"
command -v lv2ls >/dev/null || fail "lv2ls is missing (lilv-utils; scripts/setup.sh installs it)"
lv2ls | grep -xF "https://norrveld.example/plugins/veltra-lumora" >/dev/null ||
    fail "lv2ls does not list https://norrveld.example/plugins/veltra-lumora"
echo "lv2ls: https://norrveld.example/plugins/veltra-lumora (from /usr/lib/lv2/veltra-lumora.lv2)"
step "Ardour loads the installed LV2 bundle"
scripts/ardour-lv2-check.sh /usr/lib/lv2/veltra-lumora.lv2

step "remove the amd64 packages"
apt-get purge -y -q "${names[@]}" >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log"; fail "apt-get purge"; }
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

step "Debian 11: install, bench and purge for amd64, arm64 and armhf"
packaging/tests/check-bullseye.sh "$out" "$version" || fail "the packages on Debian 11"

echo "check-packages: passed ($((SECONDS - started)) s)"
