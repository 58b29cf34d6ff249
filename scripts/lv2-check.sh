#!/bin/bash
# scripts/lv2-check.sh [--syntax-only | --description-only] BUNDLE_DIR [BUILD_DIR]
# The LV2 bundle in the hosts and tools a Linux audio system has (Debian's
# packages), in order:
#   1. syntax and schema: every .ttl through serdi (fails on a syntax error)
#      and lv2_validate (must end in "Found 0 errors" and skip none of ours:
#      it exits 0 even with errors and skips a file it cannot parse);
#   2. lv2-port-check (ours, on lilv): what lv2_validate misses;
#   3. discovery: lv2ls lists the URI, lv2info shows the ports, ranges, scale
#      points and "Has latency: no" as the Turtle files say (sorted lines);
#   4. lv2apply renders two tones with controls set by symbol; measured;
#   5. lv2-lilv-host (ours, on lilv): output ports, state, block sizes,
#      in-place buffers, "Clear";
#   6. jalv, headless, against a JACK dummy server started here: a control set
#      from standard input, line and rms read with "monitors", ports restored
#      from the state folder step 5 saved.
# --syntax-only stops after step 1, --description-only after step 3 (the
# steps that read the description alone, no library). BUILD_DIR (default build/x86_64) holds the
# tools of steps 2 and 5 in bin/. Every program runs under a timeout; the
# whole check takes about half a minute.
set -uo pipefail
cd "$(dirname "$0")/.."
through=all
case "${1:-}" in
    --syntax-only) through=syntax; shift ;;
    --description-only) through=description; shift ;;
esac
[ $# -ge 1 ] || { echo "usage: scripts/lv2-check.sh [--syntax-only | --description-only] BUNDLE_DIR [BUILD_DIR]" >&2; exit 2; }
bundle=$(realpath "$1")
build=$(realpath "${2:-build/x86_64}")
uri=${LV2_CHECK_URI:-https://norrveld.example/plugins/veltra-lumora}
checks=tests/lv2/checks
failed=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; failed=1; }
step() { echo "--- $*"; step_start=$SECONDS; }
took() { echo "    ($((SECONDS - step_start)) s)"; }

[ -d "$bundle" ] || { echo "no bundle at $1"; exit 1; }
shopt -s nullglob
ttls=("$bundle"/*.ttl)
[ ${#ttls[@]} -gt 0 ] || { echo "no .ttl in $bundle"; exit 1; }

step "syntax: serdi -i turtle, ${#ttls[@]} files"
for f in "${ttls[@]}"; do
    timeout -k 5 30 serdi -i turtle "$f" >/dev/null 2>"$work/serdi.err" || { cat "$work/serdi.err"; fail "serdi: $f"; }
done
step "schema: lv2_validate"
timeout -k 5 120 lv2_validate "${ttls[@]}" >"$work/validate.out" 2>&1
last=$(grep -v '^$' "$work/validate.out" | tail -n 1)
echo "    $last"
grep -E "^(Skipping file|error reading) $bundle/" "$work/validate.out" && fail "lv2_validate could not read a file of the bundle"
case "$last" in
    "Found 0 errors"*) ;;
    *) grep -A4 '^error' "$work/validate.out" | head -n 40; fail "lv2_validate found errors" ;;
esac
took
if [ "$through" = syntax ]; then exit $failed; fi

tools=(lv2-port-check)
[ "$through" = description ] || tools+=(lv2-lilv-host)
for tool in "${tools[@]}"; do
    [ -x "$build/bin/$tool" ] || { echo "no $build/bin/$tool (built with the tree where liblilv-dev is installed)"; exit 1; }
done

step "lv2-port-check"
if timeout -k 5 60 "$build/bin/lv2-port-check" "$bundle" >"$work/portcheck.out" 2>&1; then
    tail -n 1 "$work/portcheck.out" | sed 's/^/    /'
else
    cat "$work/portcheck.out"; fail "lv2-port-check"
fi
took

# A folder with only our bundle and LV2's core bundle, lv2core.lv2 (for the class
# labels): an installed copy of the plug-in elsewhere cannot answer instead.
mkdir -p "$work/lv2"
ln -s "$bundle" "$work/lv2/$(basename "$bundle")"
ln -s /usr/lib/lv2/core.lv2 "$work/lv2/core.lv2"
export LV2_PATH="$work/lv2"

step "discovery: lv2ls, lv2info"
if timeout -k 5 30 lv2ls | grep -qxF "$uri"; then echo "    lv2ls lists $uri"; else fail "lv2ls does not list $uri"; fi
timeout -k 5 30 lv2info "$uri" >"$work/lv2info.out" 2>&1 || fail "lv2info exited with $?"
"$checks/lv2info-lines.py" actual <"$work/lv2info.out" >"$work/lv2info.actual"
"$checks/lv2info-lines.py" expected "$bundle" "$uri" >"$work/lv2info.expected"
if diff -u "$work/lv2info.expected" "$work/lv2info.actual" >"$work/lv2info.diff"; then
    echo "    lv2info: $(wc -l <"$work/lv2info.actual") lines as the Turtle files say ($(grep -c ' Scale Point: ' "$work/lv2info.actual") scale points)"
else
    head -n 60 "$work/lv2info.diff"; fail "lv2info differs from the description (- expected, + shown)"
fi
grep -qx "Has latency: no" "$work/lv2info.actual" || fail "lv2info does not say \"Has latency: no\""
took
if [ "$through" = description ]; then exit $failed; fi

# A second-order low shelf at 300 Hz gives within 0.5 dB of its full gain 2.6
# octaves below (50 Hz) and nothing measurable at 5 kHz; every other Digital
# band is at 0 dB, which is exactly flat.
step "audio: lv2apply -c mode 1 -c d_ls_freq 300 -c d_ls_gain 6"
"$checks/tones.py" make "$work/tones.wav"
if timeout -k 5 120 lv2apply -i "$work/tones.wav" -o "$work/shelf.wav" -c mode 1 -c d_ls_freq 300 -c d_ls_gain 6 "$uri" \
        >"$work/lv2apply.out" 2>&1 &&
   timeout -k 5 120 lv2apply -i "$work/tones.wav" -o "$work/flat.wav" -c mode 1 "$uri" >>"$work/lv2apply.out" 2>&1; then
    python3 - "$checks/tones.py" "$work" <<'EOF' || failed=1
import subprocess, sys
tones, work = sys.argv[1], sys.argv[2]
def gains(name):
    out = subprocess.run([tones, "gains", f"{work}/tones.wav", f"{work}/{name}.wav"], check=True,
                         capture_output=True, text=True).stdout
    return {float(line.split()[0]): [float(g) for g in line.split()[1:]] for line in out.splitlines()}
bad = 0
for name, expected in (("shelf", {50.0: (6.0, 0.5), 5000.0: (0.0, 0.1)}),
                       ("flat", {50.0: (0.0, 0.1), 5000.0: (0.0, 0.1)})):
    measured = gains(name)
    for freq, (target, tolerance) in expected.items():
        ok = all(abs(g - target) <= tolerance for g in measured[freq])
        bad += not ok
        print(f"    {'ok  ' if ok else 'FAIL'} {name}: {freq:g} Hz "
              + " / ".join(f"{g:+.2f}" for g in measured[freq]) + f" dB (left / right), expected {target:+.1f} ± {tolerance} dB")
sys.exit(1 if bad else 0)
EOF
else
    cat "$work/lv2apply.out"; fail "lv2apply"
fi
took

step "lv2-lilv-host check"
if timeout -k 5 300 "$build/bin/lv2-lilv-host" check "$bundle" --state-dir "$work/state" --audio-out "$work/reference.f32" \
        >"$work/host.out" 2>&1; then
    sed 's/^/    /' "$work/host.out"
else
    sed 's/^/    /' "$work/host.out"; fail "lv2-lilv-host"
fi
took

step "jalv against jackd -d dummy"
"$checks/jalv-check.sh" "$uri" "$work" || failed=1
took

if [ $failed -eq 0 ]; then echo "LV2 check passed: $bundle"; else echo "LV2 check FAILED: $bundle"; fi
exit $failed
