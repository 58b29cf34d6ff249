#!/bin/bash
# scripts/test.sh — the whole test suite, on a machine set up by scripts/setup.sh:
#   1. x86_64: build and run every test;
#      then the x86_64 LV2 bundle in real LV2 tools and hosts: serdi,
#      lv2_validate, our lilv checker, lv2ls/lv2info, lv2apply, our lilv
#      host and jalv on a JACK dummy server (scripts/lv2-check.sh);
#   2. x86_64 with AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. x86_64 with ThreadSanitizer (the tests labelled "concurrency");
#   4. aarch64 and armhf: cross-build and run every test under qemu; then
#      (arm-hosts) Debian's own arm64 and armhf Ardour and lilv-utils, unpacked
#      into a sysroot (cached in /var/cache/veltra-sysroots), load those builds
#      under qemu: scan, insert, render, save, reopen;
#      (paths) the Digital section's equivalence tests under gcov on each
#      target: every audio path and chain length reached (scripts/path-counts.sh);
#      (kernel-forms) every form of every biquad kernel entry point counted
#      under qemu on every target, the one each build chooses the cheapest
#      (scripts/kernel-forms-check.sh);
#   5. a real third-party host (Ardour, headless) loads the x86_64 builds,
#      the VST 2.4 library and the LV2 bundle;
#      every Ardour process runs under a debugger, and a host crash with no
#      frame of ours is retried (up to three runs) and reported apart;
#   6. the Debian packages for amd64, arm64 and armhf (VST 2.4, LV2,
#      lumora-host and their debug symbols), made from the builds of stages
#      1 and 4 (lumora-host against Debian 11), checked with lintian, the
#      armhf preinst on ARMv6 and other processors, installed with apt-get
#      (Ardour loads the installed plug-in, lv2ls finds the bundle), removed
#      without a trace, the ARM ones run under qemu, and all three installed
#      on a debootstrapped Debian 11 where lumora-host runs its bench (needs
#      root and, once, deb.debian.org: the Debian 11 system is cached);
#   7. the plug-in alone, configured and built the way an embedded SDK
#      does: CMake, the cross compiler and a toolchain file, no project
#      switch, nothing of the build machine looked up;
#   8. the same with GCC 11 (an SDK's oldest supported compiler, Yocto
#      kirkstone's) for x86_64, aarch64 and armhf, exports and attributes checked;
#   9. the fuzzers for a bounded time each (FUZZ_SECONDS, default 60).
# Stages can be picked: scripts/test.sh x86_64 aarch64 ...
# The summary at the end gives each stage's outcome and wall time, and the
# whole run's: the times of a run are read there (and in the CI log).
set -uo pipefail
cd "$(dirname "$0")/.."
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(x86_64 lv2 ardour sanitize tsan aarch64 armhf paths kernel-forms arm-hosts packages plugin-only gcc11 fuzz)
jobs=$(nproc)
results=()
failed=0
begun=$SECONDS

run_stage() {  # run_stage NAME COMMAND...
    local name=$1; shift
    local start=$SECONDS outcome=passed
    echo "=== $name"
    "$@" || { outcome=FAILED; failed=1; }
    results+=("$(printf '%6d s  %-6s  %s' $((SECONDS - start)) "$outcome" "$name")")
}

build_and_test() {  # build_and_test BUILD_DIR TARGET [ctest args] -- [cmake args]
    local dir=$1 target=$2; shift 2
    local ctest_args=() cmake_args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do ctest_args+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    cmake_args=("$@")
    scripts/configure.sh "$target" -B "$dir" "${cmake_args[@]}" &&
        cmake --build "$dir" -j "$jobs" &&
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
}

for stage in "${stages[@]}"; do
    case "$stage" in
        x86_64|aarch64|armhf)
            run_stage "$stage" build_and_test "build/$stage" "$stage" ;;
        sanitize)
            run_stage "x86_64 ASan+UBSan" build_and_test build/x86_64-sanitize x86_64 -LE slow -- \
                -DVELTRA_SANITIZE=address,undefined -DVELTRA_TOOLS=OFF ;;
        tsan)
            run_stage "x86_64 TSan" build_and_test build/x86_64-tsan x86_64 -L concurrency -- \
                -DVELTRA_SANITIZE=thread -DVELTRA_TOOLS=OFF ;;
        lv2)
            run_stage "LV2 hosts: validate, lilv, jalv" scripts/lv2-check.sh build/x86_64/lv2/veltra-lumora.lv2 build/x86_64 ;;
        ardour)
            run_stage "Ardour: the runner tells host crashes from failures" tests/ardour/crash-account.sh
            run_stage "Ardour loads the plug-in" scripts/ardour-check.sh build/x86_64/plugin/veltra-lumora.so
            run_stage "Ardour loads the LV2 bundle" scripts/ardour-lv2-check.sh build/x86_64/lv2/veltra-lumora.lv2 ;;
        paths)
            run_stage "Digital section paths under gcov, every target" env PATH_COUNT_JOBS="$jobs" scripts/path-counts.sh all ;;
        kernel-forms)
            run_stage "kernel forms: each target's choice counts least" \
                sh -c 'scripts/kernel-forms-check.sh > /dev/null' ;;
        arm-hosts)
            run_stage "ARM hosts under qemu: Ardour, lilv-utils" scripts/arm-hosts-check.sh ;;
        packages)
            run_stage "packages: build, lintian, install, Ardour, lv2ls, remove, ARM under qemu, Debian 11" scripts/check-packages.sh ;;
        plugin-only)
            run_stage "the plug-in alone, as an SDK builds it" scripts/check-plugin-only.sh armhf ;;
        gcc11)
            for target in x86_64 aarch64 armhf; do
                run_stage "the plug-in alone with GCC 11, $target" scripts/check-plugin-only.sh "$target" 11
            done ;;
        fuzz)
            if [ -x fuzz/run.sh ]; then run_stage "fuzzers" fuzz/run.sh "${FUZZ_SECONDS:-60}"; fi ;;
        *) echo "unknown stage $stage"; exit 2 ;;
    esac
done

echo
echo "=== summary: wall time, outcome, stage"
printf '%s\n' "${results[@]}"
printf '%6d s  in all\n' $((SECONDS - begun))
if [ $failed -eq 0 ]; then echo "ALL PASSED"; else echo "SOME STAGES FAILED"; fi
exit $failed
