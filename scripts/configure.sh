#!/bin/sh
# scripts/configure.sh TARGET [-B DIR] [extra cmake args]
# Configures build/TARGET (or DIR) for TARGET = x86_64 | aarch64 | armhf.
set -eu
cd "$(dirname "$0")/.."
target=$1; shift
dir="build/$target"
if [ "${1:-}" = "-B" ]; then dir=$2; shift 2; fi
case "$target" in
    x86_64) toolchain="" ;;
    aarch64) toolchain="-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake" ;;
    armhf) toolchain="-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake" ;;
    *) echo "unknown target: $target (x86_64, aarch64 or armhf)" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja $toolchain "$@" >/dev/null
