#!/bin/bash
# scripts/path-counts.sh [x86_64|aarch64|armhf|armhf-d16|all]...
# How often the Digital section's equivalence tests reach each of its audio
# paths, and at which chain lengths, counted by gcov on each target: a
# --coverage build of digital_section_tests in build/<target>-paths (the ARM
# ones cross-built and run under qemu through CTest, read with the cross
# gcov), its equivalence tests only, then a table per target
# (scripts/path-counts-table.py). armhf-d16 is the armhf build run on a
# 16-double-register processor (digital_section_tests_d16). Fails when a path
# runs fewer than PATH_COUNT_FLOOR calls (default 3000) or a chain length the
# section can give a path never runs there.
#   PATH_COUNT_TESTS  the tests counted (a GoogleTest filter), default
#                     DigitalSectionEquivalence.*
set -euo pipefail
cd "$(dirname "$0")/.."
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(all)
[ "${targets[*]}" != all ] || targets=(x86_64 aarch64 armhf armhf-d16)
filter=${PATH_COUNT_TESTS:-DigitalSectionEquivalence.*}
floor=${PATH_COUNT_FLOOR:-3000}
jobs=${PATH_COUNT_JOBS:-4}
failed=0

for target in "${targets[@]}"; do
    test=digital_section_tests
    case "$target" in
        # The gcov of the compiler the toolchain files name.
        x86_64) build=x86_64; gcov=gcov ;;
        aarch64) build=aarch64; gcov=aarch64-linux-gnu-gcov ;;
        armhf) build=armhf; gcov=arm-linux-gnueabihf-gcov ;;
        armhf-d16) build=armhf; gcov=arm-linux-gnueabihf-gcov; test=digital_section_tests_d16 ;;
        *) echo "unknown target $target (x86_64, aarch64, armhf, armhf-d16 or all)" >&2; exit 2 ;;
    esac
    dir=build/$build-paths
    start=$SECONDS
    echo "=== $target: $dir"
    scripts/configure.sh "$build" -B "$dir" -DVELTRA_TOOLS=OFF -DVELTRA_DIGITAL_PATH_COUNTS=ON \
        -DCMAKE_C_FLAGS=--coverage -DCMAKE_CXX_FLAGS=--coverage -DCMAKE_EXE_LINKER_FLAGS=--coverage
    log=$dir/path-counts.log
    if ! cmake --build "$dir" -j "$jobs" --target digital_section_tests >"$log" 2>&1; then
        cat "$log"; exit 1
    fi
    # Counts from this run only.
    find "$dir" -name '*.gcda' -delete
    if ! GTEST_FILTER=$filter ctest --test-dir "$dir" -R "^$test\$" --output-on-failure >"$log" 2>&1; then
        cat "$log"; echo "$target: the counted tests failed" >&2; exit 1
    fi
    data=$(find "$(realpath "$dir")/dsp/digital" -name DigitalSection.cpp.gcda)
    [ -n "$data" ] || { echo "no gcov data for DigitalSection.cpp in $dir" >&2; exit 1; }
    json=$dir/path-counts.json
    (cd "$dir" && "$gcov" --json-format --stdout "$data" 2>/dev/null) >"$json"
    scripts/path-counts-table.py --target "$target" --tests "$filter" --floor "$floor" \
        --seconds $((SECONDS - start)) "$json" || failed=1
done
exit $failed
