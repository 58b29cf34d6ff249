#!/bin/sh
# scripts/configure.sh TARGET [-B DIR] [extra cmake args]
# Configures build/TARGET (or DIR) for TARGET = x86_64 | aarch64 | armhf.
# The project's own cross builds run their tests under qemu and package the
# command-line host, so they turn on what a cross build leaves off by default.
# The toolchain file is given only to a new build folder (CMake reads it
# once and warns that it is unused on every later run).
set -eu
cd "$(dirname "$0")/.."
target=$1; shift
dir="build/$target"
if [ "${1:-}" = "-B" ]; then dir=$2; shift 2; fi
case "$target" in
    x86_64) toolchain="" ;;
    aarch64) toolchain="cmake/toolchains/aarch64-linux-gnu.cmake" ;;
    armhf) toolchain="cmake/toolchains/arm-linux-gnueabihf.cmake" ;;
    *) echo "unknown target: $target (x86_64, aarch64 or armhf)" >&2; exit 2 ;;
esac
if [ -n "$toolchain" ]; then
    set -- -DBUILD_TESTING=ON -DVELTRA_TOOLS=ON "$@"
    cached=$(sed -n 's/^CMAKE_TOOLCHAIN_FILE:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
    if [ -z "$cached" ]; then
        set -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" "$@"
    elif [ "$(realpath -m "$cached")" != "$(realpath -m "$toolchain")" ]; then
        echo "$dir was configured with the toolchain file $cached, not $toolchain: use another -B DIR" >&2
        exit 2
    fi
fi
cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
