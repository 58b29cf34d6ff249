#!/bin/bash
# scripts/kernel-forms-check.sh — every form of every biquad kernel entry
# point counted under qemu on every target (armhf also on a 16-register
# core), failing where a target's build chooses a form that counts more than
# another by over 1 % (tools/instruction-count/kernel_counts.py). Builds what
# it needs in build/<target> (scripts/setup.sh first); the table goes to
# standard output.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
for target in x86_64 aarch64 armhf; do
    [ -f "build/$target/build.ninja" ] || scripts/configure.sh "$target" >/dev/null
    wanted=(instruction-count-kernel)
    [ "$target" != x86_64 ] || wanted+=(qemu-instruction-count)
    cmake --build "build/$target" -j "$jobs" --target "${wanted[@]}" >/dev/null
done
python3 tools/instruction-count/kernel_counts.py "$@"
