#!/bin/bash
# tools/lv2-ttl/measure-presets.sh [BUILD_DIR] — the factory presets' magnitude
# responses, measured with the VST 2.4 edition (the same engine, the same
# settings) through lumora-host at 48 kHz: one sine per twelfth of an octave
# from 20 Hz to 20 kHz. Prints a Markdown table (docs/integrators.md quotes
# it) and leaves each preset's table in out/presets/SLUG.csv (what lumora-host
# echoed of the settings in SLUG.log).
# Needs the x86_64 build: veltra-lv2-ttl, lumora-host and the plug-in.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/x86_64}
host=$build/bin/lumora-host
plugin=$build/plugin/veltra-lumora.so
out=out/presets
mkdir -p "$out"
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
while IFS=$'\t' read -r -a fields; do
    slug=${fields[0]} label=${fields[1]}
    settings=()
    for setting in "${fields[@]:2}"; do settings+=(--set "$setting"); done
    "$host" response "$plugin" --rate 48000 --points 121 --table "$out/$slug.csv" --force "${settings[@]}" \
        >"$out/$slug.log" 2>&1 || { cat "$out/$slug.log" >&2; echo "measure-presets: lumora-host failed for $slug" >&2; exit 1; }
    mode=$(printf '%s\n' "${fields[@]:2}" | sed -n 's/^EQ Mode=//p')
    printf '%s\t%s\t%s\n' "$label" "$mode" "$out/$slug.csv" >>"$rows"
done < <("$build/bin/veltra-lv2-ttl" preset-settings)

python3 - "$rows" <<'PY'
import csv, math, sys

MARKS = [30, 100, 300, 1000, 3300, 10000, 16000]

def level(points, hz):
    """The left channel's dB at hz, interpolated on a log-frequency axis."""
    for (f0, d0), (f1, d1) in zip(points, points[1:]):
        if f0 <= hz <= f1:
            t = math.log(hz / f0) / math.log(f1 / f0)
            return d0 + t * (d1 - d0)
    raise SystemExit("%g Hz lies outside the measured range" % hz)

def where(hz):
    return "%.0f Hz" % hz if hz < 1000 else "%.1f kHz" % (hz / 1000)

print("| preset | mode | " + " | ".join(where(m) for m in MARKS) + " | most boost | most cut |")
print("|---|---|" + "---|" * (len(MARKS) + 2))
for label, mode, table in (line.rstrip("\n").split("\t") for line in open(sys.argv[1])):
    with open(table) as rows:
        points = [(float(r["frequency_hz"]), float(r["left_db"])) for r in csv.DictReader(rows)]
    top = max(points, key=lambda p: p[1])
    low = min(points, key=lambda p: p[1])
    cells = ["%+.1f" % level(points, m) for m in MARKS]
    boost = "%+.1f dB at %s" % (top[1], where(top[0])) if top[1] >= 0.05 else "none"
    cut = "%+.1f dB at %s" % (low[1], where(low[0])) if low[1] <= -0.05 else "none"
    print("| %s | %s | %s | %s | %s |" % (label, mode, " | ".join(cells), boost, cut))
PY
