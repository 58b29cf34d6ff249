#!/bin/bash
# scripts/lilv-arm-check.sh arm64|armhf SYSROOT BUNDLE.lv2 X86_64_BUNDLE.lv2 —
# Debian's own ARM build of lilv-utils, from a sysroot made by
# scripts/arm-sysroot.sh and run under qemu, against our ARM bundle: lv2ls
# finds the URI, lv2info describes it as the x86_64 lv2info describes the
# x86_64 bundle (sorted lines: lilv's order varies; paths aside), and
# lv2apply renders a stereo noise file with controls set by symbol, in each
# mode, to the same samples as the x86_64 lv2apply with the x86_64 bundle:
# armhf, like x86_64, rounds every product and sum and must match bit for
# bit; aarch64's filters use fused multiply-add (docs/digital.md,
# docs/analog.md), so there a few samples may differ by rounding, never by
# more than a millionth of the peak.
# Where the tree has our own lilv host (tools/lv2-lilv-host), it is built for
# the target against the sysroot's lilv and run the same way.
# lilv finds bundles through LV2_PATH, which for armhf is on /dev/shm:
# qemu-arm reads directories on ext4 wrongly (64-bit directory cookies).
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: scripts/lilv-arm-check.sh arm64|armhf SYSROOT BUNDLE.lv2 X86_64_BUNDLE.lv2" >&2; exit 2; }
arch=$1 sysroot=$2 bundle=${3%/} native_bundle=${4%/}
uri=https://norrveld.example/plugins/veltra-lumora
started=$SECONDS
fail() { echo "lilv-arm-check: FAIL: $*" >&2; exit 1; }
case $arch in
    arm64) qemu=qemu-aarch64 scratch_root=/tmp ;;
    armhf) qemu=qemu-arm scratch_root=/dev/shm ;;
    *) fail "unknown architecture $arch" ;;
esac
for f in "$bundle/veltra-lumora.so" "$native_bundle/veltra-lumora.so" "$sysroot/usr/bin/lv2apply"; do
    [ -f "$f" ] || fail "no $f"
done
command -v lv2apply >/dev/null || fail "lilv-utils is not installed (scripts/setup.sh installs it)"
work=$(mktemp -d "$scratch_root/lilv-arm-check.XXXXXX")
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/arm" "$work/native"
cp -r "$bundle" "$work/arm/veltra-lumora.lv2"
cp -r "$native_bundle" "$work/native/veltra-lumora.lv2"
arm() { LV2_PATH=$work/arm timeout 300 "$qemu" -L "$sysroot" "$sysroot/usr/bin/$1" "${@:2}"; }
native() { LV2_PATH=$work/native timeout 300 "$@"; }

echo "== lv2ls, lv2info ($arch, under qemu)"
arm lv2ls >"$work/lv2ls.txt" 2>&1 || { cat "$work/lv2ls.txt" >&2; fail "lv2ls"; }
grep -qxF "$uri" "$work/lv2ls.txt" || { cat "$work/lv2ls.txt" >&2; fail "lv2ls does not list $uri"; }
echo "lv2ls: $(paste -sd' ' "$work/lv2ls.txt")"
# lv2info names the bundle's own folder, and lists the values of a
# property (a port's types, properties) in no fixed order, the first beside
# the property's name: compared as sorted values, paths aside.
info_values() { sed -E -e "s|$1/|BUNDLE/|" -e 's/^[[:space:]]*[A-Z][A-Za-z ]*:[[:space:]]+([^[:space:]])/\1/' -e 's/^[[:space:]]+//' | sort; }
arm lv2info "$uri" >"$work/lv2info-arm.txt" 2>&1 || { cat "$work/lv2info-arm.txt" >&2; fail "lv2info ($arch)"; }
native lv2info "$uri" >"$work/lv2info-native.txt" 2>&1 || { cat "$work/lv2info-native.txt" >&2; fail "lv2info (x86_64)"; }
info_values "$work/arm" <"$work/lv2info-arm.txt" >"$work/info-arm.txt"
info_values "$work/native" <"$work/lv2info-native.txt" >"$work/info-native.txt"
grep -q "Has latency: *no" "$work/lv2info-arm.txt" || fail "lv2info does not say \"Has latency: no\""
diff "$work/info-native.txt" "$work/info-arm.txt" >"$work/info.diff" ||
    { head -n 20 "$work/info.diff" >&2; fail "lv2info on $arch differs from x86_64"; }
echo "lv2info: $(grep -c '^Port [0-9]*:' "$work/info-arm.txt") ports, the same $(wc -l <"$work/info-arm.txt") values as on x86_64; Has latency: no"

echo "== lv2apply ($arch under qemu against x86_64)"
# One second of stereo white noise, 32-bit float at 48 kHz, from a fixed
# seed, so every run renders the same input.
python3 - "$work/in.wav" <<'EOF'
import struct, sys
rate, frames = 48000, 48000
seed, data = 12345, bytearray()
for _ in range(frames * 2):
    seed = (seed * 1103515245 + 12345) & 0x7fffffff
    data += struct.pack('<f', (seed / 0x7fffffff * 2 - 1) * 0.25)
fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + bytes(data)
open(sys.argv[1], 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
EOF
here=$(cd "$(dirname "$0")/.." && pwd)
compare() {  # compare A B [TOLERANCE] — prints how far apart; fails beyond TOLERANCE x peak
    "$here/scripts/compare-renders.py" "$1" "$2" --tolerance "${3:-0}"
}
failed=0
tolerance=0
[ "$arch" != arm64 ] || tolerance=1e-6
for take in "digital:-c mode 1 -c d_ls_gain 6 -c d_hm_gain -4 -c d_lc_in 1" \
            "analog:-c mode 0 -c a_lf_gain 8 -c a_hm_gain -5 -c a_hp_in 1"; do
    name=${take%%:*} controls=${take#*:}
    arm lv2apply -i "$work/in.wav" -o "$work/$name-arm.wav" $controls "$uri" >"$work/$name-arm.log" 2>&1 ||
        { cat "$work/$name-arm.log" >&2; fail "lv2apply ($arch, $name)"; }
    native lv2apply -i "$work/in.wav" -o "$work/$name-native.wav" $controls "$uri" >"$work/$name-native.log" 2>&1 ||
        { cat "$work/$name-native.log" >&2; fail "lv2apply (x86_64, $name)"; }
    if result=$(compare "$work/$name-native.wav" "$work/$name-arm.wav" "$tolerance"); then
        case $result in identical*) ;; *) result="$result: rounding of the fused multiply-add" ;; esac
        echo "$name ($controls): $arch against x86_64: $result"
    else
        echo "$name ($controls): $arch against x86_64: $result" >&2
        failed=1
    fi
    # The plug-in did something: the render is not the input.
    compare "$work/in.wav" "$work/$name-arm.wav" >/dev/null && fail "the $name render equals its input"
done

# Our own lilv host (tools/lv2-lilv-host), where the tree has it: built for
# the target against the sysroot's lilv, its checks run under qemu, and its
# reference render compared with the x86_64 build's.
source_file=$here/tools/lv2-lilv-host/LilvHost.cpp
if [ ! -f "$source_file" ]; then
    echo "lv2-lilv-host: not in this tree, skipped"
elif ! pkg-config --exists lilv-0 || [ ! -d /usr/include/lv2 ]; then
    echo "lv2-lilv-host: no lilv headers (liblilv-dev, lv2-dev), skipped"
else
    echo "== lv2-lilv-host ($arch under qemu against x86_64)"
    case $arch in arm64) cxx=aarch64-linux-gnu-g++ triple=aarch64-linux-gnu ;; armhf) cxx=arm-linux-gnueabihf-g++ triple=arm-linux-gnueabihf ;; esac
    # Only lilv's and LV2's headers, never the build machine's C library's.
    mkdir -p "$work/include"
    ln -s /usr/include/lv2 "$work/include/lv2"
    libs=$sysroot/usr/lib/$triple
    "$cxx" -O2 -std=c++20 $(pkg-config --cflags-only-I lilv-0) -I"$work/include" "$source_file" -o "$work/lilv-host-arm" \
        "$libs/liblilv-0.so.0" -lm -Wl,-rpath-link,"$libs:$sysroot/lib/$triple" >"$work/host-build.log" 2>&1 ||
        { cat "$work/host-build.log" >&2; fail "cannot build lv2-lilv-host for $arch"; }
    c++ -O2 -std=c++20 $(pkg-config --cflags lilv-0) "$source_file" -o "$work/lilv-host-native" $(pkg-config --libs lilv-0) -lm \
        >"$work/host-build.log" 2>&1 || { cat "$work/host-build.log" >&2; fail "cannot build lv2-lilv-host for x86_64"; }
    # Its own verdicts are the lv2 stage's business: here the target must
    # give the same verdict on every check as x86_64, and the same audio.
    timeout 300 "$qemu" -L "$sysroot" "$work/lilv-host-arm" check "$work/arm/veltra-lumora.lv2" --audio-out "$work/host-arm.raw" --state-dir "$work/state-arm" \
        >"$work/host-arm.log" 2>&1
    timeout 300 "$work/lilv-host-native" check "$work/native/veltra-lumora.lv2" --audio-out "$work/host-native.raw" --state-dir "$work/state-native" \
        >"$work/host-native.log" 2>&1
    verdicts() { sed -n 's/^\(ok\|FAIL\) *\([^:]*\).*/\1 \2/p' "$1"; }
    [ -s "$work/host-arm.raw" ] && [ "$(verdicts "$work/host-arm.log" | wc -l)" -gt 0 ] ||
        { tail -n 20 "$work/host-arm.log" >&2; fail "lv2-lilv-host did not run on $arch"; }
    diff <(verdicts "$work/host-native.log") <(verdicts "$work/host-arm.log") >"$work/verdicts.diff" ||
        { cat "$work/verdicts.diff" >&2; fail "lv2-lilv-host's verdicts on $arch differ from x86_64's"; }
    echo "lv2-lilv-host ($arch): the same verdicts as on x86_64, $(grep -c '^ok' "$work/host-arm.log") ok," \
        "$(grep -c '^FAIL' "$work/host-arm.log") failed on both$(grep '^FAIL' "$work/host-arm.log" | sed 's/^FAIL *\([^:]*\).*/\1/' | paste -sd';' | sed 's/^./: &/; s/;/; /g')"
    if result=$(compare "$work/host-native.raw" "$work/host-arm.raw" "$tolerance"); then
        case $result in identical*) ;; *) result="$result: rounding of the fused multiply-add" ;; esac
        echo "its render, $arch against x86_64: $result"
    else
        echo "its render, $arch against x86_64: $result" >&2
        failed=1
    fi
fi
[ $failed -eq 0 ] || fail "the $arch renders differ from x86_64's"
echo "lilv-arm-check ($arch): passed ($((SECONDS - started)) s)"
