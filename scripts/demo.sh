#!/bin/bash
# scripts/demo.sh — builds the plug-in and the command-line host for x86_64,
# aarch64 and armhf, loads each ARM build in its host under qemu, then runs a
# short demo through lumora-host: pink noise rendered in both modes, the
# analyser display with the plug-in on and off, and the response of both
# settings on one scale with its phase and the analyser's view of it, as
# WAV, CSV and SVG files in out/demo (or DEMO_DIR). Run on a machine set up by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
out=${DEMO_DIR:-out/demo}
builds=${DEMO_BUILD:-build}  # build/<target>, the directories scripts/test.sh uses
mkdir -p "$out"
started=$SECONDS

for target in x86_64 aarch64 armhf; do
    echo "=== build $target"
    scripts/configure.sh "$target" -B "$builds/$target"
    cmake --build "$builds/$target" -j "$jobs" --target veltra_lumora lumora-host
done

echo "=== the ARM builds in their own host under qemu"
qemu-aarch64 -L /usr/aarch64-linux-gnu "$builds/aarch64/bin/lumora-host" info "$builds/aarch64/plugin/veltra-lumora.so" |
    sed -n '2p;12p' | sed 's/^/aarch64: /'
qemu-arm -L /usr/arm-linux-gnueabihf "$builds/armhf/bin/lumora-host" info "$builds/armhf/plugin/veltra-lumora.so" |
    sed -n '2p;12p' | sed 's/^/armhf:   /'

host=$builds/x86_64/bin/lumora-host
plugin=$builds/x86_64/plugin/veltra-lumora.so
# The same musical intent in each mode: a little more low end, a dip in the
# upper mids, some air.
analog=(--set "EQ Mode=Analog" --set "LF Gain=knob 4" --set "HMF Freq=2.7 kHz" --set "HMF Gain=knob -5" --set "HF Gain=knob 3")
digital=(--set "EQ Mode=Digital" --set "Low Gain=6" --set "Hi-Mid Freq=2700" --set "Hi-Mid Gain=-6"
         --set "High Gain=4")

echo "=== info"
"$host" info "$plugin" | sed -n '1,17p'

for mode in analog digital; do
    declare -n settings=$mode
    echo "=== $mode: render, analyser (with the plug-in on and off)"
    "$host" render "$plugin" --signal pink --duration 5 --level -18 --quiet --force -o "$out/pink-$mode.wav" \
        "${settings[@]}"
    "$host" analyser "$plugin" --duration 4 --dry --force --table "$out/analyser-$mode.csv" \
        --plot "$out/analyser-$mode.svg" --title "Analyser display, $mode mode, pink noise" "${settings[@]}"
done

# Both modes on one scale, magnitude and phase from one sweep each, and what
# the plug-in's own analyser shows of each (pink noise with the settings
# minus pink noise with Power off) beside it, with how closely they agree.
echo "=== response: both modes, the swept response and the analyser's view of it"
"$host" response "$plugin" --method sweep --phase --analyser --force --table "$out/response.csv" \
    --plot "$out/response.svg" --title "Veltra Lumora Equalizer, the same intent in both modes" \
    --curve Analog "${analog[@]}" --curve Digital "${digital[@]}"

echo
echo "=== demo done in $((SECONDS - started)) s; files in $(cd "$out" && pwd):"
for f in pink-analog.wav pink-digital.wav response.svg analyser-analog.svg analyser-digital.svg response.csv \
         analyser-analog.csv analyser-digital.csv; do
    echo "  $(cd "$out" && pwd)/$f"
done
