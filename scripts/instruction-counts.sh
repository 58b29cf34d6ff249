#!/bin/bash
# scripts/instruction-counts.sh [BLOCKS]
# Instructions per stereo frame of the whole plug-in on x86_64, aarch64 and
# armhf, counted under qemu user emulation by tools/instruction-count (the
# same method on every target, repeatable whatever the machine is doing).
# Each setting runs BLOCKS and 2 x BLOCKS blocks of 64 frames at 48 kHz; the
# difference is the plug-in's cost, without loading, preparation or the
# Analog section's priming. Builds in build/<target> (scripts/setup.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
blocks=${1:-750}
jobs=$(nproc)

# Mixing-engineer settings: Low Cut 32 Hz, Low Shelf +3 dB at 100 Hz, Lo-Mid
# -3 dB at 500 Hz, Hi-Mid +3 dB at 2.5 kHz, High Shelf +2 dB at 8 kHz, High
# Cut 18 kHz; the Analog mode with every band in; the Digital mode flat.
digital6=(2=1 19=1 "20=0.5" 22:100 23:3 25:500 26:-3 28:2500 29:3 31:8000 32:2 33=1 "34=0.75")
analogAll=(2=0 3=1 17=1)
digitalFlat=(2=1)

cmake --build build/x86_64 -j "$jobs" --target qemu-instruction-count >/dev/null 2>&1 || {
    scripts/configure.sh x86_64; cmake --build build/x86_64 -j "$jobs" --target qemu-instruction-count >/dev/null; }
counter=$(pwd)/build/x86_64/bin/qemu-instruction-count.so

count() {  # count EMULATOR... -- DRIVER PLUGIN BLOCKS SETTINGS...
    local emulator=() ; while [ "$1" != "--" ]; do emulator+=("$1"); shift; done; shift
    "${emulator[@]}" -plugin "$counter" "$@" 2>&1 >/dev/null | sed -n 's/^instructions: //p'
}

printf '| target | Digital, six bands | Analog, every band in | Digital, flat |\n|---|---|---|---|\n'
for target in x86_64 aarch64 armhf; do
    case $target in
        x86_64) emulator=(qemu-x86_64) ;;
        aarch64) emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
        armhf) emulator=(qemu-arm -L /usr/arm-linux-gnueabihf) ;;
    esac
    [ -f "build/$target/build.ninja" ] || scripts/configure.sh "$target"
    cmake --build "build/$target" -j "$jobs" --target veltra_lumora instruction-count-driver >/dev/null
    driver=build/$target/bin/instruction-count-driver
    plugin=build/$target/plugin/veltra-lumora.so
    row="| $target"
    for setting in digital6 analogAll digitalFlat; do
        declare -n values=$setting
        one=$(count "${emulator[@]}" -- "$driver" "$plugin" 48000 64 "$blocks" "${values[@]}")
        two=$(count "${emulator[@]}" -- "$driver" "$plugin" 48000 64 $((2 * blocks)) "${values[@]}")
        row="$row | $(( (two - one) / (blocks * 64) ))"
    done
    echo "$row |"
done
echo
echo "Instructions per stereo frame, 48 kHz, 64-frame blocks, analyser on; $blocks vs $((2 * blocks)) blocks."
