#!/bin/bash
# fuzz/run.sh [SECONDS] — builds the libFuzzer targets with clang under ASan
# and UBSan in build/fuzz and runs each for SECONDS (default 60) on a scratch
# copy of its seed corpus (the repository's corpus is never grown). Exits
# non-zero when any fuzzer finds a crash; the input is kept in
# build/fuzz/artifacts/.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
dir=build/fuzz

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELTRA_FUZZERS=ON -DVELTRA_TESTS=OFF -DVELTRA_TOOLS=OFF -DVELTRA_SANITIZE=address,undefined >/dev/null
cmake --build "$dir" --target veltra_fuzzers -j "$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$dir/artifacts"
status=0
while read -r name; do
    [ -n "$name" ] || continue
    mkdir -p "$scratch/$name"
    if [ -d "fuzz/corpus/$name" ]; then cp -r "fuzz/corpus/$name/." "$scratch/$name/"; fi
    echo "--- $name: ${seconds} s"
    if "$dir/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$dir/artifacts/$name-" "$scratch/$name" >"$scratch/$name.log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^stat::new_units_added' "$scratch/$name.log" || true
    else
        echo "$name FAILED:"
        tail -n 40 "$scratch/$name.log"
        status=1
    fi
done <"$dir/fuzz/fuzzers.txt"
exit $status
