#!/bin/bash
# tools/lv2-ttl/measure-presets.sh [--update DOCS | --check DOCS] [BUILD_DIR]
# The factory presets' magnitude responses, measured with the VST 2.4 edition
# (the same engine, the same settings) through lumora-host at 48 kHz, one sine
# per twelfth of an octave from 20 Hz to 20 kHz, and again at 44.1 kHz for the
# largest difference between the two rates. Prints the Markdown table that
# docs/integrators.md quotes; --update rewrites it there, between its markers,
# and --check fails when the quoted figures are not what the build measures.
# Each preset's tables and what lumora-host echoed of its settings are left in
# BUILD_DIR/presets/. Needs the native build (default build/x86_64):
# veltra-lv2-ttl, lumora-host and the plug-in.
set -euo pipefail
mode=print docs=
case ${1:-} in
    --update|--check) mode=${1#--} docs=$2; shift 2 ;;
esac
build=${1:-$(dirname "$0")/../../build/x86_64}
host=$build/bin/lumora-host
plugin=$build/plugin/veltra-lumora.so
out=$build/presets
mkdir -p "$out"
rows=$out/presets.tsv
: >"$rows"
while IFS=$'\t' read -r -a fields; do
    slug=${fields[0]} label=${fields[1]}
    settings=()
    for setting in "${fields[@]:2}"; do settings+=(--set "$setting"); done
    for rate in 48000 44100; do
        "$host" response "$plugin" --rate $rate --points 121 --table "$out/$slug-$rate.csv" --force "${settings[@]}" \
            >"$out/$slug-$rate.log" 2>&1 ||
            { cat "$out/$slug-$rate.log" >&2; echo "measure-presets: lumora-host failed for $slug" >&2; exit 1; }
    done
    mode_entry=$(printf '%s\n' "${fields[@]:2}" | sed -n 's/^EQ Mode=//p')
    printf '%s\t%s\t%s\n' "$label" "$mode_entry" "$out/$slug" >>"$rows"
done < <("$build/bin/veltra-lv2-ttl" preset-settings)

python3 - "$rows" "$mode" "$docs" <<'PY'
import csv, math, sys

MARKS = [30, 100, 300, 1000, 3300, 10000, 16000]
BEGIN = "<!-- lv2 preset responses: measured by tools/lv2-ttl/measure-presets.sh, do not edit -->"
END = "<!-- end of lv2 preset responses -->"

def read(table):
    with open(table) as rows:
        return [(float(r["frequency_hz"]), float(r["left_db"])) for r in csv.DictReader(rows)]

def level(points, hz):
    """dB at hz (left channel), interpolated on a log-frequency axis."""
    for (f0, d0), (f1, d1) in zip(points, points[1:]):
        if f0 <= hz <= f1:
            return d0 + math.log(hz / f0) / math.log(f1 / f0) * (d1 - d0)
    raise SystemExit("%g Hz lies outside the measured range" % hz)

def signed(db):
    return "%+.1f" % db if abs(db) >= 0.05 else "0.0"

def where(hz):
    return "%.0f Hz" % hz if hz < 1000 else "%.1f kHz" % (hz / 1000)

lines = ["| preset | mode | " + " | ".join(where(m) for m in MARKS) + " | most boost | most cut | 44.1 kHz differs by |",
         "|---|---|" + "---|" * (len(MARKS) + 3)]
for label, mode, stem in (line.rstrip("\n").split("\t") for line in open(sys.argv[1])):
    points, other = read(stem + "-48000.csv"), read(stem + "-44100.csv")
    top = max(points, key=lambda p: p[1])
    low = min(points, key=lambda p: p[1])
    boost = "%+.1f dB at %s" % (top[1], where(top[0])) if top[1] >= 0.05 else "none"
    cut = "%+.1f dB at %s" % (low[1], where(low[0])) if low[1] <= -0.05 else "none"
    # The same frequencies at both rates: the largest difference and where.
    apart = max(((abs(a[1] - b[1]), a[0]) for a, b in zip(points, other)), default=(0, 0))
    differs = "%.1f dB at %s" % (apart[0], where(apart[1])) if apart[0] >= 0.05 else "< 0.05 dB"
    lines.append("| %s | %s | %s | %s | %s | %s |" % (label, mode, " | ".join(signed(level(points, m)) for m in MARKS),
                                                  boost, cut, differs))
table = "\n".join(lines) + "\n"

mode, docs = sys.argv[2], sys.argv[3]
if mode == "print":
    sys.stdout.write(table)
    sys.exit(0)
text = open(docs, encoding="utf-8").read()
begin, end = text.find(BEGIN + "\n"), text.find(END)
if begin < 0 or end < begin:
    sys.exit("measure-presets: %s lacks the lines\n  %s\n  %s" % (docs, BEGIN, END))
quoted = text[begin + len(BEGIN) + 1:end]
if mode == "update":
    open(docs, "w", encoding="utf-8").write(text[:begin + len(BEGIN) + 1] + table + text[end:])
elif quoted != table:
    print("measure-presets: the preset responses quoted in %s are not what this build measures:" % docs)
    for old, new in zip(quoted.splitlines() + [""] * 20, table.splitlines()):
        if old != new:
            print("  quoted:   " + old + "\n  measured: " + new)
    print("regenerate with: tools/lv2-ttl/measure-presets.sh --update docs/integrators.md")
    sys.exit(1)
else:
    print("measure-presets: the quoted preset responses are what this build measures")
PY
