#!/bin/bash
# scripts/arm-hosts-check.sh — real hosts on the ARM targets, under qemu user
# emulation: Debian's own arm64 and armhf builds of Ardour 7 and lilv-utils,
# unpacked into a sysroot per architecture (scripts/arm-sysroot.sh, cached
# between runs), load our aarch64 and armhf builds (from the aarch64 and armhf
# stages): Ardour scans, inserts, renders, saves and reopens the VST 2.4
# library (scripts/ardour-check.sh) and the LV2 bundle
# (scripts/ardour-lv2-check.sh), and lilv's lv2ls, lv2info and lv2apply find,
# describe and render the bundle (scripts/lilv-arm-check.sh), their audio
# compared with the x86_64 render. An edition not built yet is skipped, said
# so. Each line of the summary gives its time.
set -uo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
results=()
failed=0
# Ardour pulls in lilv, serd, sord, sratom and libsndfile; lilv-utils adds
# the command-line hosts.
packages=(ardour lilv-utils)

check() {  # check LABEL COMMAND...
    local label=$1 start=$SECONDS; shift
    echo "== $label"
    if "$@"; then results+=("$label: passed ($((SECONDS - start)) s)")
    else results+=("$label: FAILED ($((SECONDS - start)) s)"); failed=1; fi
}

for pair in arm64:aarch64 armhf:armhf; do
    arch=${pair%%:*} target=${pair#*:}
    tmpfs=
    [ "$arch" != armhf ] || tmpfs=--tmpfs
    start=$SECONDS
    echo "== $arch sysroot"
    if ! sysroot=$(scripts/arm-sysroot.sh $tmpfs "$arch" "${packages[@]}"); then
        results+=("$arch sysroot: FAILED ($((SECONDS - start)) s)")
        failed=1
        continue
    fi
    results+=("$arch sysroot: ready ($((SECONDS - start)) s)")
    vst=build/$target/plugin/veltra-lumora.so
    bundle=build/$target/lv2/veltra-lumora.lv2
    if [ -f "$vst" ]; then
        check "Ardour $arch, VST 2.4" scripts/ardour-check.sh --arch "$arch" --sysroot "$sysroot" "$vst"
    else
        results+=("Ardour $arch, VST 2.4: SKIPPED (no $vst: run the $target stage first)"); failed=1
    fi
    if [ -f "$bundle/veltra-lumora.so" ] && [ -f "$bundle/manifest.ttl" ]; then
        check "Ardour $arch, LV2" scripts/ardour-lv2-check.sh --arch "$arch" --sysroot "$sysroot" "$bundle"
        check "lilv-utils $arch, LV2" scripts/lilv-arm-check.sh "$arch" "$sysroot" "$bundle" build/x86_64/lv2/veltra-lumora.lv2
    else
        results+=("LV2 on $arch: skipped (no bundle $bundle yet)")
    fi
done

echo
printf '%s\n' "${results[@]}"
echo "arm-hosts: $([ $failed -eq 0 ] && echo passed || echo FAILED) ($((SECONDS - started)) s)"
exit $failed
