#!/bin/bash
# scripts/package.sh [TARGET...] — Debian packages for amd64, arm64 and armhf
# (TARGET x86_64, aarch64, armhf; all three by default) into out/packages/:
#   veltra-lumora-vst  the plug-in in /usr/lib/vst, its notes and copyright
#   lumora-host        the command-line host and its manual page
# Each is made from build/<target> (configured and built here as needed, so
# the test suite's builds are reused) with `cmake --install --component`,
# dependencies computed from the binaries by dpkg-shlibdeps (for the ARM
# targets from the symbols files of Debian's arm64 and armhf packages, which
# scripts/setup.sh unpacks), the version from project(VERSION) in the build's
# cache. Needs a machine set up by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 aarch64 armhf)
out=$source/out/packages
control_roots=${LUMORA_ARM_LIBS:-/opt/lumora-host-libs}/debian
jobs=$(nproc)
mkdir -p "$out"
# Reproducible: every file's date and the changelog's are the last commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

fail() { echo "package.sh: $*" >&2; exit 1; }
# dpkg-shlibdeps warnings that say nothing about our packages: armhf C++
# programs refer to __aeabi_* helpers that libstdc++6's symbols file covers
# only by their version node (CXXABI_ARM_1.3.3), as in Debian's own packages.
known_warnings="unresolvable reference to symbol __aeabi_[a-z_]*@CXXABI_ARM|package could avoid a useless dependency"

cache_value() {  # cache_value BUILD_DIR NAME
    sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

changelog() {  # changelog VERSION: one entry, for the release built
    cat <<EOF
veltra-lumora ($1) unstable; urgency=medium

  * Veltra Lumora Equalizer and lumora-host $1.

 -- $(sed -n 's/^Maintainer: //p' packaging/control)  $(date -u -R -d "@$SOURCE_DATE_EPOCH")
EOF
}

package() {  # package TARGET
    local target=$1 arch triple dir version work
    case $target in
        x86_64) arch=amd64 triple=x86_64-linux-gnu ;;
        aarch64) arch=arm64 triple=aarch64-linux-gnu ;;
        armhf) arch=armhf triple=arm-linux-gnueabihf ;;
        *) echo "unknown target: $target (x86_64, aarch64 or armhf)" >&2; exit 2 ;;
    esac
    dir=build/$target
    [ -f "$dir/CMakeCache.txt" ] || scripts/configure.sh "$target"
    # An empty build type is the project's default, RelWithDebInfo.
    case $(cache_value "$dir" CMAKE_BUILD_TYPE) in
        ""|RelWithDebInfo|Release) ;;
        *) fail "$dir is a $(cache_value "$dir" CMAKE_BUILD_TYPE) build: packages are made from optimised builds" ;;
    esac
    [ "$(cache_value "$dir" VELTRA_SANITIZE)" = "" ] || fail "$dir is a sanitizer build"
    cmake --build "$dir" -j "$jobs" --target veltra_lumora lumora-host lumora-host-manual >/dev/null ||
        fail "cannot build $dir"
    version=$(cache_value "$dir" CMAKE_PROJECT_VERSION)
    [ -n "$version" ] || fail "no project version in $dir/CMakeCache.txt"

    work=$(mktemp -d /tmp/package.XXXXXX)
    trap 'rm -rf "$work"' RETURN
    mkdir "$work/debian"
    cp packaging/control "$work/debian/control"
    changelog "$version" >"$work/debian/changelog"

    # dpkg-shlibdeps and dpkg-gencontrol work for the host architecture; for
    # ARM it is the target's, and the cross compiler is its C compiler.
    local strip=strip
    [ "$arch" = amd64 ] || strip=$triple-strip
    local -a env=(DEB_HOST_ARCH="$arch")
    [ "$arch" = amd64 ] || env+=(CC="$triple-gcc")
    local -a search=()
    if [ "$arch" != amd64 ]; then
        [ -d "$control_roots/$arch/libc6/DEBIAN" ] ||
            fail "no $arch packages in $control_roots (scripts/setup.sh unpacks them)"
        for root in "$control_roots/$arch"/*; do search+=("-S$root"); done
    fi

    local package component doc binaries
    for package in veltra-lumora-vst lumora-host; do
        case $package in
            veltra-lumora-vst) component=plugin binaries=usr/lib/vst/veltra-lumora.so ;;
            lumora-host) component=host binaries=usr/bin/lumora-host ;;
        esac
        local root=$work/debian/$package
        cmake --install "$dir" --component "$component" --prefix "$root/usr" --strip >/dev/null
        # As Debian's own packages are stripped: no compiler notes either.
        "$strip" --remove-section=.comment --remove-section=.note "$root/$binaries"
        doc=$root/usr/share/doc/$package
        [ -f "$doc/copyright" ] || fail "the $component component installs no $doc/copyright"
        # Debian's layout: a changelog in every doc folder, long texts and
        # manual pages compressed, the lintian overrides with their reasons.
        changelog "$version" | gzip -9n >"$doc/changelog.gz"
        local -a texts=("$doc")
        [ ! -d "$root/usr/share/man" ] || texts+=("$root/usr/share/man")
        find "${texts[@]}" -type f \( -name '*.md' -o -name '*.[1-9]' \) -exec gzip -9n {} +
        if [ -f "packaging/lintian/$package" ]; then
            install -D -m 644 "packaging/lintian/$package" "$root/usr/share/lintian/overrides/$package"
        fi
        mkdir -p "$root/DEBIAN"
        (cd "$work" && env "${env[@]}" dpkg-shlibdeps -T"debian/$package.substvars" "${search[@]}" \
            "debian/$package/$binaries" 2>&1 | { grep -Ev "$known_warnings" >&2 || true; })
        (cd "$work" && env "${env[@]}" dpkg-gencontrol -p"$package" -P"debian/$package" -T"debian/$package.substvars")
        (cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
        chmod -R u+rwX,go+rX,go-w "$root"
        find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
        dpkg-deb --root-owner-group -Zxz --build "$root" "$out" >/dev/null
        echo "$out/${package}_${version}_${arch}.deb"
    done
}

for target in "${targets[@]}"; do package "$target"; done
