#!/bin/bash
# scripts/ardour-check.sh [--arch arm64|armhf --sysroot DIR] PLUGIN.so — the
# VST 2.4 plug-in in a real third-party host, headless: Ardour 7's VST
# scanner indexes it, a Lua session on the "None (Dummy)" backend (pink noise
# on its inputs) puts it on a stereo track, lists its parameters, measures its
# gain in both modes against Power off, records the noise and renders it
# through the plug-in, saves, and a second process reopens the session, reads
# the state back and renders the recording again: the two renders must be
# equal sample for sample and differ from the recording. With --arch, Debian's own Ardour for
# that architecture runs under qemu from a sysroot made by
# scripts/arm-sysroot.sh, on an ARM build of the plug-in.
# Every Ardour process runs under a debugger (scripts/ardour-run.sh): a host
# crash with no frame of ours is retried and reported as such, anything else
# fails. Exits non-zero on any failure. Needs Debian's ardour package and gdb
# (gdb-multiarch and qemu-user for the ARM runs).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lua_dir=$here/tests/ardour
started=$SECONDS

fail() { echo "ardour-check: FAIL: $*" >&2; exit 1; }
show_log() { grep -v "Ignored format" "$1" | tail -n 20 >&2; }

check_name=ardour-check check_usage=PLUGIN.so
. "$here/scripts/ardour-check-setup.sh"
plugin=$1
[ -f "$plugin" ] || fail "no such file: $plugin"
mkdir -p "$work/vst"
# Ardour trusts a scan cache only when it is newer than the plug-in, and the
# scanner stamps the cache with the plug-in's time: an installed plug-in
# (older than two minutes) is linked, so Ardour loads that very file; a fresh
# build is copied and the copy dated back.
if [ $(( $(date +%s) - $(stat -c %Y "$plugin") )) -ge 120 ]; then
    ln -s "$(realpath "$plugin")" "$work/vst/veltra-lumora.so"
else
    cp "$plugin" "$work/vst/veltra-lumora.so"
    touch -d "@$(( $(date +%s) - 120 ))" "$work/vst/veltra-lumora.so"
fi
vst_env="LXVST_PATH=$work/vst"

echo "== scan ($ardour_arch)"
ardour_run scan "$work/scan.log" : "" ardour-vst-scanner -f "$work/vst/veltra-lumora.so" ||
    fail "the VST scanner did not finish"
grep -q 'name="Veltra Lumora Equalizer"' "$HOME"/.cache/ardour7/vst/*.v2i 2>/dev/null ||
    { cat "$work/scan.log" >&2; fail "the scan cache does not name the plug-in"; }
grep -o '<VST2Info [^>]*>' "$HOME"/.cache/ardour7/vst/*.v2i

echo "== session: insert, parameters, processing, save"
ardour_run "first process" "$work/build.log" 'rm -rf "$work/session"' "$vst_env" \
    luasession "$lua_dir/build-session.lua" "$work/session" lumora-check "$lua_dir" || fail "the first Ardour process did not finish"
check_session_log first "$work/build.log"
count=$(sed -n 's/^PARAMETERS //p' "$work/build.log")
[ "$count" = 232 ] || fail "Ardour sees ${count:-no} parameters, not 232"
for expected in "0 Acq Time" "2 EQ Mode" "23 Low Gain" "35 Page" "131 Curve A96" "133 Curve B1" "230 RMS" "231 Power"; do
    grep -qx "PARAM $expected" "$work/build.log" || fail "parameter $expected is not listed as such"
done
echo "232 parameters, from \"$(sed -n 's/^PARAM 0 //p' "$work/build.log")\" to \"$(sed -n 's/^PARAM 231 //p' "$work/build.log")\""
grep '^GAIN' "$work/build.log"
gain() { awk -v t="$1" -v c="$2" '$1 == "GAIN" && $2 == t {print $c}' "$work/build.log"; }
[ -n "$(gain dry 3)" ] && [ -n "$(gain digital 3)" ] && [ -n "$(gain analog 3)" ] || fail "a measurement is missing"
# The two meters' windows may differ by a block of noise: a few hundredths of a dB.
awk -v d="$(gain dry 3)" -v m="$(gain dry 4)" 'BEGIN { exit !(d * d < 0.09 && m * m < 0.09) }' ||
    fail "with Power off the plug-in does not hand the input through (below 60 Hz $(gain dry 3) dB)"
if awk -v a="$(gain digital 3)" -v b="$(gain analog 3)" 'BEGIN { exit !(a * a < 0.09 && b * b < 0.09) }'; then
    echo "SKIP boost checks: the plug-in passes audio through unchanged (no equalizer in this build)"
else
    # Low shelf +12 dB at 75 Hz (Digital) and LF +10 at 100 Hz (Analog, a
    # broad console shelf that still lifts 1 to 4 kHz by a dB or two): the
    # band below 60 Hz rises by 6 dB more than 1 to 4 kHz.
    for take in digital analog; do
        awk -v low="$(gain $take 3)" -v mid="$(gain $take 4)" 'BEGIN { exit !(low - mid > 6 && mid * mid < 9) }' ||
            fail "$take: below 60 Hz $(gain $take 3) dB, 1-4 kHz $(gain $take 4) dB (expected the low band boosted)"
    done
fi

echo "== saved state"
grep -q '<chunk program="0">TlFSWg' "$work/session/lumora-check.ardour" ||
    fail "the session does not store the plug-in's \"NQRZ\" chunk"
echo "the session stores the plug-in's chunk"
# Its content, read by the plug-in itself through our command-line host when
# one was built beside it (or LUMORA_HOST names one, as for an installed plug-in).
host_tool=${LUMORA_HOST:-$(dirname "$plugin")/../bin/lumora-host}
if [ -x "$host_tool" ]; then
    sed -n 's/.*<chunk program="0">\([^<]*\)<.*/\1/p' "$work/session/lumora-check.ardour" | base64 -d >"$work/chunk.bin" ||
        fail "the stored chunk is not base64"
    guest "$host_tool" info "$plugin" --load-state "$work/chunk.bin" >"$work/chunk.txt" 2>&1 ||
        { cat "$work/chunk.txt" >&2; fail "the plug-in rejects the chunk Ardour stored"; }
    grep -Eq '^ +2  mode +EQ Mode +Digital ' "$work/chunk.txt" &&
        grep -Eq '^ +29  d_hm_gain +Hi-Mid Gain +dB +-6\.0 dB ' "$work/chunk.txt" ||
        fail "the stored chunk does not hold the settings made in Ardour"
    echo "the stored chunk holds EQ Mode Digital and Hi-Mid Gain -6.0 dB"
fi

echo "== second process: reopen"
ardour_run "second process" "$work/reopen.log" : "$vst_env" \
    luasession "$lua_dir/reopen-session.lua" "$work/session" lumora-check "$lua_dir" || fail "the second Ardour process did not finish"
check_session_log second "$work/reopen.log"
check_reopened_values "values"
compare_reopened_render

echo "ardour-check ($ardour_arch): passed ($((SECONDS - started)) s$(crash_account))"
