#!/bin/bash
# scripts/state-instruction-counts.sh [TARGETS]
# Instructions of the host-thread work around the state, counted under qemu
# by tools/instruction-count (StateDriver.cpp): making the effect (its
# parameter registry included), taking its chunk, the first load of that
# chunk and a further load. TARGETS is a comma-separated list (default
# aarch64). Builds in build/<target> (scripts/setup.sh first).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=${1:-aarch64}
jobs=$(nproc)

for target in x86_64 ${targets//,/ }; do
    [ -f "build/$target/build.ninja" ] || scripts/configure.sh "$target"
done
cmake --build build/x86_64 -j "$jobs" --target qemu-instruction-count >/dev/null
counter=build/x86_64/bin/qemu-instruction-count.so
printf '| instructions | %s |\n' "${targets//,/ | }"
rows=("making the effect" "taking the chunk" "loading it, first time" "loading it again")
declare -A cells
for target in ${targets//,/ }; do
    cmake --build "build/$target" -j "$jobs" --target veltra_lumora instruction-count-state-driver >/dev/null
    case "$target" in
        x86_64) emulator=(qemu-x86_64) ;;
        aarch64) emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu) ;;
        armhf) emulator=(qemu-arm -L /usr/arm-linux-gnueabihf) ;;
    esac
    marks=$(mktemp)
    "${emulator[@]}" -plugin "$counter,marks=$marks" "build/$target/bin/instruction-count-state-driver" \
        "build/$target/plugin/veltra-lumora.so" 2 2>/dev/null
    mapfile -t totals <"$marks"
    rm -f "$marks"
    for r in 0 1 2 3; do cells[$target,$r]=$((totals[r + 1] - totals[r])); done
done
for r in 0 1 2 3; do
    line="| ${rows[r]} |"
    for target in ${targets//,/ }; do line+=" $(printf "%'d" "${cells[$target,$r]}") |"; done
    echo "$line"
done
