#!/bin/bash
# scripts/performance-table.sh [SECTION...]
# Measures and writes docs/performance.md, the one file the performance
# figures of README.md and docs/integrators.md come from. Each SECTION is
# measured by its own script and rewritten with when, on which commit and by
# which command; the other sections stay as they are. The time each section
# took is printed at the end.
#   instructions  scripts/instruction-counts.sh (every target under qemu, armhf also on
#                 a 16-register core)
#   analyser      tools/instruction-count/analyser_counts.py (the analyser alone on every
#                 target under qemu)
#   lsp           ../shared/bench/arm/compare.sh at 64- and 512-frame blocks (SHARED_BENCH
#                 names another folder; unpacks LSP's arm64/armhf packages the first time)
#   benchmarks    bench/'s Google Benchmark programs, commands A, B, C, E, 9 repetitions
#   session       bench/engine-session.sh with the shared benchmark host, 3 rounds of 20 s
#                 over every configuration (the peer, lsp-plugins-vst, is unpacked from
#                 Debian's package when it is not installed)
#   device-bench  lumora-host bench on this machine, 48 kHz, 64-frame blocks
#   kernel        tools/instruction-count/kernel_counts.py (every form of every biquad kernel
#                 entry point on every target under qemu, a few seconds)
# Without SECTION: instructions analyser lsp benchmarks device-bench kernel. Raw outputs are
# kept in out/performance/. Run on a machine set up by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
doc=docs/performance.md
work=out/performance
shared=${SHARED_BENCH:-../shared/bench}
jobs=${JOBS:-4}  # builds share the machine
mkdir -p "$work"
write() { python3 tools/performance/performance_table.py "$doc" "$@"; }
built() {  # built TARGET BUILD_DIR TARGETS... : configure if needed, build
    local target=$1 dir=$2; shift 2
    [ -f "$dir/build.ninja" ] || scripts/configure.sh "$target" -B "$dir" >/dev/null
    cmake --build "$dir" -j "$jobs" --target "$@" >/dev/null
}

# The biquad kernel's entry points: every form each target compiles, counted
# under qemu (armhf also on a 16-register core), beside the one chosen.
kernel_section() {
    built x86_64 build/x86_64 qemu-instruction-count instruction-count-kernel
    built aarch64 build/aarch64 instruction-count-kernel
    built armhf build/armhf instruction-count-kernel
    python3 tools/instruction-count/kernel_counts.py > "$work/kernel.md"
    write kernel --command "tools/instruction-count/kernel_counts.py" "$work/kernel.md"
}

took=()
for section in ${@:-instructions analyser lsp benchmarks device-bench kernel}; do
    echo "=== $section"
    start=$SECONDS
    case $section in
    instructions)
        scripts/instruction-counts.sh > "$work/instructions.md"
        write instructions --command "scripts/instruction-counts.sh" "$work/instructions.md" ;;
    analyser)
        built x86_64 build/x86_64 qemu-instruction-count instruction-count-analyser
        built aarch64 build/aarch64 instruction-count-analyser
        built armhf build/armhf instruction-count-analyser
        python3 tools/instruction-count/analyser_counts.py > "$work/analyser.md"
        write analyser --command "tools/instruction-count/analyser_counts.py" "$work/analyser.md" ;;
    lsp)
        [ -x "$shared/arm/compare.sh" ] || { echo "no $shared/arm/compare.sh (set SHARED_BENCH)" >&2; exit 1; }
        built aarch64 build/aarch64 veltra_lumora
        built armhf build/armhf veltra_lumora
        for block in 64 512; do
            "$shared/arm/compare.sh" build/aarch64/plugin/veltra-lumora.so build/armhf/plugin/veltra-lumora.so \
                "$block" > "$work/lsp-$block.md"
        done
        write lsp --command "../shared/bench/arm/compare.sh build/aarch64/plugin/veltra-lumora.so build/armhf/plugin/veltra-lumora.so BLOCK" \
            "$work/lsp-64.md" "$work/lsp-512.md" ;;
    benchmarks)
        [ -f build/bench/build.ninja ] ||
            scripts/configure.sh x86_64 -B build/bench -DCMAKE_BUILD_TYPE=Release -DVELTRA_BENCHMARKS=ON >/dev/null
        cmake --build build/bench -j "$jobs" --target digital_section_benchmark analog_section_benchmark \
            analyser_benchmark engine_benchmark >/dev/null
        inputs=()
        for run in A:digital_section_benchmark B:analog_section_benchmark C:analyser_benchmark E:engine_benchmark; do
            label=${run%%:*} program=${run#*:}
            "build/bench/bench/$program" --benchmark_repetitions=9 --benchmark_report_aggregates_only=true \
                --benchmark_format=json > "$work/$program.json"
            inputs+=("$label=$work/$program.json")
        done
        write benchmarks --kind benchmark \
            --command "build/bench/bench/PROGRAM --benchmark_repetitions=9 --benchmark_report_aggregates_only=true" \
            "${inputs[@]}" ;;
    session)
        [ -f "$shared/vstbench.cpp" ] || { echo "no $shared/vstbench.cpp (set SHARED_BENCH)" >&2; exit 1; }
        built x86_64 build/x86_64 veltra_lumora
        mkdir -p "$work/vstbench"
        cp "$shared"/vstbench.cpp "$shared"/vst2abi.h "$shared"/Makefile "$shared"/callgrind.sh "$work/vstbench/"
        make -s -C "$work/vstbench" vstbench
        # The peer, unpacked from Debian's package (never installed) unless it is installed.
        if ! dpkg -s lsp-plugins-vst >/dev/null 2>&1; then
            if ! ls "$work"/lsp-amd64/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so >/dev/null 2>&1; then
                mkdir -p "$work/lsp-deb" "$work/lsp-amd64"
                (cd "$work/lsp-deb" && apt-get download -q -o APT::Sandbox::User=root lsp-plugins-vst >/dev/null)
                dpkg -x "$work"/lsp-deb/lsp-plugins-vst_*.deb "$work/lsp-amd64"
            fi
            export LSP_VST=$PWD/$work/lsp-amd64/usr/lib/vst/lsp-plugins/para-equalizer-x16-stereo.so
        fi
        bench/engine-session.sh "$work/vstbench" build/x86_64/plugin/veltra-lumora.so 3 20 > "$work/session.txt"
        write session --kind session --command "bench/engine-session.sh VSTBENCH_DIR build/x86_64/plugin/veltra-lumora.so 3 20" \
            "$work/session.txt" ;;
    device-bench)
        built x86_64 build/x86_64 veltra_lumora lumora-host
        build/x86_64/bin/lumora-host bench build/x86_64/plugin/veltra-lumora.so --rate 48000 --block 64 \
            > "$work/device-bench.txt"
        write device-bench --kind text --command "lumora-host bench PLUGIN --rate 48000 --block 64" \
            "$work/device-bench.txt" ;;
    kernel) kernel_section ;;
    *)
        echo "unknown section '$section' (instructions, analyser, lsp, benchmarks, session, device-bench, kernel)" >&2
        exit 2 ;;
    esac
    took+=("$section: $((SECONDS - start)) s")
done
echo "written: $doc"
printf '  %s\n' "${took[@]}"
