#!/bin/bash
# scripts/ardour-lv2-check.sh [--arch arm64|armhf --sysroot DIR] BUNDLE.lv2 —
# the LV2 edition in Ardour 7, headless (tests/ardour/lv2-session.lua): loaded
# by URI from the bundle (through LV2_PATH) onto a stereo track of the
# "None (Dummy)" backend with pink noise on its inputs; Ardour must show its
# enumerations with their scale points and its toggles, take plain values,
# process, and leave the output ports off their floors; the session is saved
# and reopened in a second process, which must read the same values and
# measure the same response. The first process also records two seconds of
# the noise and renders them through the plug-in (an export); the second
# renders the same recording again, and the two files must be equal sample
# for sample and differ from the recording. With --arch, Debian's own Ardour for that
# architecture runs under qemu from a sysroot (scripts/arm-sysroot.sh).
# Crashes are told apart as in scripts/ardour-check.sh (scripts/ardour-run.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
lua_dir=$here/tests/ardour
uri=https://norrveld.example/plugins/veltra-lumora
started=$SECONDS

fail() { echo "ardour-lv2-check: FAIL: $*" >&2; exit 1; }
show_log() { grep -v "Ignored format" "$1" | grep -Ev '^(CONTROL|ENTRY) ' | tail -n 20 >&2; }

check_name=ardour-lv2-check check_usage=BUNDLE.lv2
. "$here/scripts/ardour-check-setup.sh"
bundle=${1%/}
[ -f "$bundle/manifest.ttl" ] && [ -f "$bundle/veltra-lumora.so" ] || fail "no LV2 bundle in $bundle"
mkdir -p "$work/lv2"
# Only this bundle on LV2_PATH (a copy, so that the armhf one is on the tmpfs).
cp -r "$bundle" "$work/lv2/veltra-lumora.lv2"
lv2_env="LV2_PATH=$work/lv2"

echo "== first process ($ardour_arch): load by URI, controls, plain values, processing, output ports, save"
ardour_run "first process" "$work/build.log" 'rm -rf "$work/session"' "$lv2_env" \
    luasession "$lua_dir/lv2-session.lua" build "$work/session" lumora-lv2 "$uri" "$lua_dir" ||
    fail "the first Ardour process did not finish"
check_session_log first "$work/build.log"
grep '^PLUGIN' "$work/build.log"
log=$work/build.log
control() { grep "^CONTROL $1 " "$log"; }
entries() { sed -n "s/^ENTRY $1 [^ ]* //p" "$log" | paste -sd'/'; }
inputs=$(grep -c '^CONTROL [0-9]* in ' "$log") outputs=$(grep -c '^CONTROL [0-9]* out ' "$log")
[ "$inputs" = 36 ] && [ "$outputs" = 99 ] || fail "Ardour sees $inputs control inputs and $outputs outputs, not 36 and 99"
# Lists are enumerations with one scale point per entry; switches are toggles.
control 6 | grep -q ' in EQ Mode | 0 1 0 | .*enumeration' || fail "EQ Mode is not an enumeration 0..1: $(control 6)"
[ "$(entries 6)" = "Analog/Digital" ] || fail "EQ Mode's scale points are [$(entries 6)], not Analog/Digital"
[ "$(entries 24 | tr '/' '\n' | wc -l)" = 7 ] || fail "Low Cut shows [$(entries 24)], not its 7 entries"
control 23 | grep -q ' in Low Cut In | 0 1 .*toggled' || fail "Low Cut In is not a toggle: $(control 23)"
control 24 | grep -q ' in Low Cut | 0 6 .*enumeration' || fail "Low Cut is not an enumeration 0..6: $(control 24)"
control 39 | grep -q ' in Power | 0 1 1 | .*toggled' || fail "Power is not a toggle defaulting to on: $(control 39)"
control 27 | grep -q ' in Low Gain | -16 16 0 ' || fail "Low Gain's plain range is not -16..16 dB: $(control 27)"
for p in 40 135 136 137 138; do control $p | grep -q " out " || fail "port $p is not an output: $(control $p)"; done
echo "36 inputs, 99 outputs; EQ Mode: $(entries 6); Low Cut: $(entries 24); Low Cut In and Power: toggles"

grep -E '^(GAIN|OUTPUT)' "$log"
gain() { awk -v t="$2" -v c="$3" '$1 == "GAIN" && $2 == t {print $c}' "$1"; }
for take in dry digital analog saved; do [ -n "$(gain "$log" $take 3)" ] || fail "the $take measurement is missing"; done
awk -v d="$(gain "$log" dry 3)" -v m="$(gain "$log" dry 4)" 'BEGIN { exit !(d * d < 0.09 && m * m < 0.09) }' ||
    fail "with Power off the plug-in does not hand the input through (below 60 Hz $(gain "$log" dry 3) dB)"
# Low shelf +12 dB at 75 Hz (Digital), LF +10 at 100 Hz (Analog): the band
# below 60 Hz rises by 6 dB more than 1 to 4 kHz.
for take in digital analog; do
    awk -v low="$(gain "$log" $take 3)" -v mid="$(gain "$log" $take 4)" 'BEGIN { exit !(low - mid > 6 && mid * mid < 9) }' ||
        fail "$take: below 60 Hz $(gain "$log" $take 3) dB, 1-4 kHz $(gain "$log" $take 4) dB (expected the low band boosted)"
done
# Pink noise lifts the line and the RMS meter off their floors (-70, -90 dB);
# the curve stays in -70..-20 dB, is not flat, and new curves were counted.
awk '$1 == "OUTPUT" && $2 != "dry" && $2 != "render" {
        if (!($4 > -69 && $6 > -89 && $6 <= 0 && $8 >= -70 && $9 <= -20 && $9 - $8 > 1 && $12 > 10)) { print "bad: " $0; bad = 1 } }
     END { exit bad }' "$log" >&2 || fail "the output ports after processing are not what pink noise gives"
echo "output ports after processing: line and RMS above their floors, the curve inside -70..-20 dB and not flat, new curves counted"

echo "== second process ($ardour_arch): reopen"
ardour_run "second process" "$work/reopen.log" : "$lv2_env" \
    luasession "$lua_dir/lv2-session.lua" reopen "$work/session" lumora-lv2 "$uri" "$lua_dir" ||
    fail "the second Ardour process did not finish"
check_session_log second "$work/reopen.log"
check_reopened_values "plain values"
grep -E '^(GAIN|OUTPUT)' "$work/reopen.log"
# The same setting on fresh noise (the backend's noise is not seeded, so the
# two processes' audio cannot be compared sample by sample): the same
# response, within what two-second windows of pink noise differ by (below
# 60 Hz few cycles fit in them).
for band in "3 0.5" "4 0.25"; do
    set -- $band
    awk -v a="$(gain "$work/build.log" saved $1)" -v b="$(gain "$work/reopen.log" saved $1)" -v t="$2" \
        'BEGIN { exit !(a != "" && b != "" && (a - b) * (a - b) < t * t) }' ||
        fail "the reopened session measures $(gain "$work/reopen.log" saved $1) dB where the first measured $(gain "$work/build.log" saved $1) dB"
done
echo "the reopened session measures the same response (within 0.5 dB below 60 Hz, 0.25 dB at 1-4 kHz)"

# The two renders of the one recording. Read after the export, which ends in
# silence, the outputs may be back on their floors, but stay in range, and
# the curve counter shows that new curves were written all along.
awk '$1 == "OUTPUT" && $2 == "render" {
        if (!($4 >= -70 && $4 <= -20 && $6 >= -90 && $6 <= 0 && $8 >= -70 && $9 <= -20 && $12 > 50)) { print "bad: " $0; bad = 1 } }
     END { exit bad }' "$work/build.log" "$work/reopen.log" >&2 || fail "the output ports after a render are out of range or stood still"
compare_reopened_render

echo "ardour-lv2-check ($ardour_arch): passed ($((SECONDS - started)) s$(crash_account))"
