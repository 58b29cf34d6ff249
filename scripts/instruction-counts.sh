#!/bin/bash
# scripts/instruction-counts.sh [SECONDS] [TARGETS] [EDITION]
# Instructions per stereo frame of the whole plug-in on x86_64, aarch64 and
# armhf, counted under qemu user emulation by tools/instruction-count (the
# same method on every target, repeatable whatever the machine is doing): the
# steady settings at 64- and 512-frame blocks, each transition while it runs,
# and the dearest blocks (the switch to Analog, changes of Analog selectors
# and knobs, and the switch and an "LF Freq" change made at every phase of
# the analyser's cycle). SECONDS (default 16) are counted per steady figure;
# TARGETS is a comma-separated list (default x86_64,aarch64,armhf,armhf-d16;
# armhf-d16 is the armhf build on qemu's cortex-r5f, a core with 16 double
# registers like Debian's baseline, qemu's default having 32). EDITION is
# vst (the VST 2.4 library, the default), lv2 (the same table for the LV2
# library) or compare (Digital six bands and Analog every band at 64- and
# 512-frame blocks through both, side by side; exits 1 when the LV2 edition
# is more than 2 % away from the VST 2.4 one). Builds in build/<target>
# (scripts/setup.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-16}
targets=${2:-x86_64,aarch64,armhf,armhf-d16}
# The build folder of each target (armhf-d16 runs the armhf build).
folders=$(echo "x86_64,$targets" | tr , "\n" | sed "s/^armhf-d16$/armhf/" | sort -u)
edition=${3:-vst}
jobs=$(nproc)

case $edition in
    vst) wanted=(veltra_lumora instruction-count-driver); report=(--edition vst) ;;
    lv2) wanted=(veltra_lumora_lv2 instruction-count-lv2-driver); report=(--edition lv2) ;;
    compare) wanted=(veltra_lumora instruction-count-driver veltra_lumora_lv2 instruction-count-lv2-driver)
             report=(--compare) ;;
    *) echo "unknown edition: $edition (vst, lv2 or compare)" >&2; exit 2 ;;
esac
for target in $folders; do
    [ -f "build/$target/build.ninja" ] || scripts/configure.sh "$target"
done
cmake --build build/x86_64 -j "$jobs" --target qemu-instruction-count >/dev/null
for target in $folders; do
    [ "$target" != x86_64 ] || [[ ,$targets, == *,x86_64,* ]] || continue
    cmake --build "build/$target" -j "$jobs" --target "${wanted[@]}" >/dev/null
done
python3 tools/instruction-count/report.py . --seconds "$seconds" --targets "$targets" "${report[@]}"
