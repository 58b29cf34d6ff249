#!/bin/bash
# scripts/package.sh [TARGET...] — Debian packages for amd64, arm64 and armhf
# (TARGET x86_64, aarch64, armhf; all three by default) into out/packages/:
#   veltra-lumora-vst  the VST 2.4 plug-in in /usr/lib/vst, its notes and copyright
#   veltra-lumora-lv2  the LV2 bundle in /usr/lib/lv2/veltra-lumora.lv2 (when
#                      the tree builds it)
#   lumora-host        the command-line host and its manual page
#   <each>-dbgsym      its debug symbols, under /usr/lib/debug/.build-id/
# The plug-ins come from build/<target> (configured and built here as needed,
# so the test suite's builds are reused): the VST one with `cmake --install
# --component plugin`, the LV2 bundle as the build folder holds it
# (build/<target>/lv2/veltra-lumora.lv2). lumora-host comes from
# build/<target>-bullseye, built against Debian 11's C library and libsndfile
# (packaging/bullseye.sh makes that system) with its C++ runtime linked in,
# so that it runs wherever the plug-in does. Binaries are split as Debian's
# are: the debug sections into the -dbgsym package (objcopy --only-keep-debug,
# named by build id), the shipped file stripped with a link to them.
# Dependencies are computed from the binaries by dpkg-shlibdeps (for the ARM
# targets from the symbols files of Debian's arm64 and armhf packages, which
# scripts/setup.sh unpacks), the version from project(VERSION) in the build's
# cache, the changelog is packaging/changelog. Run as root on a machine set up
# by scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(x86_64 aarch64 armhf)
out=$source/out/packages
control_roots=${LUMORA_ARM_LIBS:-/opt/lumora-host-libs}/debian
jobs=$(nproc)
mkdir -p "$out"
# Reproducible: every file's date is the last commit's.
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

# The changelog's newest entry must be the release being built.
changelog_version=$(dpkg-parsechangelog -l packaging/changelog -S Version)

has_lv2() { [ -f lv2/CMakeLists.txt ]; }

# bullseye_toolchain TARGET TRIPLE PROCESSOR SYSROOT FILE: a toolchain file
# for Debian 12's compilers against Debian 11's C library. Debian's compilers
# look for the C library's headers and files in their own folders first,
# whatever the sysroot, so the standard folders are replaced: the compiler's
# own (C++ headers, its built-in headers) stay, the C library's come from
# the sysroot.
bullseye_toolchain() {
    local target=$1 triple=$2 processor=$3 sysroot=$4 file=$5 lang compiler flags
    local -A own=()
    for lang in c c++; do
        case $lang in c) compiler=$triple-gcc ;; c++) compiler=$triple-g++ ;; esac
        flags="-nostdinc"
        while read -r folder; do
            folder=$(realpath -m "$folder")
            case $folder in
                /usr/include|/usr/include/"$triple"|/usr/local/include*|/usr/"$triple"/include) ;;
                *) flags+=" -isystem $folder" ;;
            esac
        done < <("$compiler" -x "$lang" -E -v /dev/null 2>&1 | sed -n '/search starts here:/,/End of search/p' | sed -n 's/^ //p')
        own[$lang]="$flags -isystem $sysroot/usr/include/$triple -isystem $sysroot/usr/include"
    done
    # tools/lumora-host/AudioFile.h declares libsndfile's handle by the tag
    # that libsndfile 1.1 gave it; Debian 11's 1.0.31 calls it SNDFILE_tag.
    # The handle is opaque, so the name is all that differs.
    own[c++]+=" -Dsf_private_tag=SNDFILE_tag"
    local compat=${file%.cmake}-compat.o
    "$triple-gcc" ${own[c]} -O2 -Wall -c packaging/bullseye-compat.c -o "$compat"
    cat >"$file" <<EOF
# Written by scripts/package.sh: $target against Debian 11 (bullseye).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triple-gcc)
set(CMAKE_CXX_COMPILER $triple-g++)
set(CMAKE_SYSROOT $sysroot)
set(CMAKE_C_FLAGS_INIT "${own[c]}")
set(CMAKE_CXX_FLAGS_INIT "${own[c++]}")
set(CMAKE_ASM_FLAGS_INIT "${own[c]}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-B$sysroot/usr/lib/$triple/ -L$sysroot/usr/lib/$triple -static-libstdc++ $compat")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
}

# build_host_for_bullseye TARGET TRIPLE PROCESSOR: build/<target>-bullseye
build_host_for_bullseye() {
    local target=$1 triple=$2 processor=$3 dir=build/$1-bullseye sysroot
    sysroot=$(packaging/bullseye.sh sysroot)
    # A build folder made against another copy of Debian 11 is made again.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -qxF "set(CMAKE_SYSROOT $sysroot)" "$dir/bullseye.cmake" 2>/dev/null; then
        rm -rf "$dir"
    fi
    if [ ! -f "$dir/CMakeCache.txt" ]; then
        mkdir -p "$dir"
        bullseye_toolchain "$target" "$triple" "$processor" "$sysroot" "$source/$dir/bullseye.cmake"
        LUMORA_ARM_LIBS=$(dirname "$sysroot")/triples cmake -S . -B "$dir" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$source/$dir/bullseye.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DBUILD_TESTING=OFF -DVELTRA_TOOLS=ON \
            -DSNDFILE_INCLUDE_DIR="$sysroot/usr/include" -DSNDFILE_LIBRARY="$sysroot/usr/lib/$triple/libsndfile.so" \
            >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; fail "cannot configure $dir"; }
    fi
    cmake --build "$dir" -j "$jobs" --target lumora-host lumora-host-manual >"$dir/build.log" 2>&1 ||
        { tail -n 30 "$dir/build.log"; fail "cannot build $dir"; }
}

# split_debug ROOT DBGSYM_ROOT FILE STRIP OBJCOPY: Debian's way (dh_strip).
# Prints the build id.
split_debug() {
    local root=$1 dbgroot=$2 file=$1/$3 strip=$4 objcopy=$5 id debug
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
    [ -n "$id" ] || fail "$3 has no build id"
    debug=$dbgroot/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    mkdir -p "$(dirname "$debug")"
    "$objcopy" --only-keep-debug --compress-debug-sections "$file" "$debug"
    chmod 644 "$debug"
    case $3 in
        *.so) "$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "$file" ;;
        *) "$strip" --remove-section=.comment --remove-section=.note "$file" ;;
    esac
    "$objcopy" --add-gnu-debuglink="$debug" "$file"
    echo "$id"
}

package() {  # package TARGET
    local target=$1 arch triple processor dir hostdir version work
    case $target in
        x86_64) arch=amd64 triple=x86_64-linux-gnu processor=x86_64 ;;
        aarch64) arch=arm64 triple=aarch64-linux-gnu processor=aarch64 ;;
        armhf) arch=armhf triple=arm-linux-gnueabihf processor=arm ;;
        *) echo "unknown target: $target (x86_64, aarch64 or armhf)" >&2; exit 2 ;;
    esac
    dir=build/$target hostdir=build/$target-bullseye
    [ -f "$dir/CMakeCache.txt" ] || scripts/configure.sh "$target"
    # An empty build type is the project's default, RelWithDebInfo.
    case $(cache_value "$dir" CMAKE_BUILD_TYPE) in
        ""|RelWithDebInfo|Release) ;;
        *) fail "$dir is a $(cache_value "$dir" CMAKE_BUILD_TYPE) build: packages are made from optimised builds" ;;
    esac
    [ "$(cache_value "$dir" VELTRA_SANITIZE)" = "" ] || fail "$dir is a sanitizer build"
    local -a plugins=(veltra_lumora)
    ! has_lv2 || plugins+=(veltra_lumora_lv2)
    cmake --build "$dir" -j "$jobs" --target "${plugins[@]}" >/dev/null || fail "cannot build $dir"
    build_host_for_bullseye "$target" "$triple" "$processor"
    version=$(cache_value "$dir" CMAKE_PROJECT_VERSION)
    [ -n "$version" ] || fail "no project version in $dir/CMakeCache.txt"
    [ "$version" = "$changelog_version" ] ||
        fail "packaging/changelog's newest entry is $changelog_version, the project is $version: add an entry"

    work=$(mktemp -d /tmp/package.XXXXXX)
    trap 'rm -rf "$work"' RETURN
    mkdir "$work/debian"
    cp packaging/control "$work/debian/control"
    cp packaging/changelog "$work/debian/changelog"

    # dpkg-shlibdeps and dpkg-gencontrol work for the host architecture; for
    # ARM it is the target's, and the cross compiler is its C compiler.
    local tools=""
    [ "$arch" = amd64 ] || tools=$triple-
    local -a env=(DEB_HOST_ARCH="$arch")
    [ "$arch" = amd64 ] || env+=(CC="$triple-gcc")
    local -a search=()
    if [ "$arch" != amd64 ]; then
        [ -d "$control_roots/$arch/libc6/DEBIAN" ] ||
            fail "no $arch packages in $control_roots (scripts/setup.sh unpacks them)"
        for root in "$control_roots/$arch"/*; do search+=("-S$root"); done
    fi

    local -a packages=(veltra-lumora-vst lumora-host)
    ! has_lv2 || packages+=(veltra-lumora-lv2)
    local package binaries doc root dbgroot ids bundle
    for package in "${packages[@]}"; do
        root=$work/debian/$package dbgroot=$work/debian/$package-dbgsym
        case $package in
            veltra-lumora-vst)
                binaries=usr/lib/vst/veltra-lumora.so
                cmake --install "$dir" --component plugin --prefix "$root/usr" >/dev/null ;;
            lumora-host)
                binaries=usr/bin/lumora-host
                cmake --install "$hostdir" --component host --prefix "$root/usr" >/dev/null ;;
            veltra-lumora-lv2)
                # The bundle as the build folder holds it: the library and its Turtle files.
                binaries=usr/lib/lv2/veltra-lumora.lv2/veltra-lumora.so
                bundle=$dir/lv2/veltra-lumora.lv2
                for file in manifest.ttl veltra-lumora.ttl presets.ttl veltra-lumora.so; do
                    [ -f "$bundle/$file" ] || fail "the LV2 bundle in $bundle has no $file"
                    install -D -m 644 "$bundle/$file" "$root/usr/lib/lv2/veltra-lumora.lv2/$file"
                done
                install -D -m 644 COPYRIGHT "$root/usr/share/doc/$package/copyright" ;;
        esac
        ids=$(split_debug "$root" "$dbgroot" "$binaries" "${tools}strip" "${tools}objcopy")
        doc=$root/usr/share/doc/$package
        [ -f "$doc/copyright" ] || fail "$package has no $doc/copyright"
        # Debian's layout: a changelog in every doc folder, long texts and
        # manual pages compressed, the lintian overrides with their reasons.
        gzip -9n <packaging/changelog >"$doc/changelog.gz"
        local -a texts=("$doc")
        [ ! -d "$root/usr/share/man" ] || texts+=("$root/usr/share/man")
        find "${texts[@]}" -type f \( -name '*.md' -o -name '*.[1-9]' \) -exec gzip -9n {} +
        if [ -f "packaging/lintian/$package" ]; then
            install -D -m 644 "packaging/lintian/$package" "$root/usr/share/lintian/overrides/$package"
        fi
        mkdir -p "$root/DEBIAN" "$dbgroot/DEBIAN"
        if [ "$arch" = armhf ]; then
            sed "s/#PACKAGE#/$package/" packaging/preinst-armhf >"$root/DEBIAN/preinst"
            chmod 755 "$root/DEBIAN/preinst"
        fi
        (cd "$work" && env "${env[@]}" dpkg-shlibdeps -T"debian/$package.substvars" "${search[@]}" \
            "debian/$package/$binaries" 2>&1 | { grep -Ev "$known_warnings" >&2 || true; })
        (cd "$work" && env "${env[@]}" dpkg-gencontrol -p"$package" -P"debian/$package" -T"debian/$package.substvars")
        # The debug symbols package, as debhelper makes it: its doc folder a
        # link to the package's, bound to this very version.
        mkdir -p "$dbgroot/usr/share/doc"
        ln -s "$package" "$dbgroot/usr/share/doc/$package-dbgsym"
        (cd "$work" && env "${env[@]}" dpkg-gencontrol -p"$package" -P"debian/$package-dbgsym" \
            -T"debian/$package.substvars" -cdebian/control -fdebian/files-dbgsym \
            -DPackage="$package-dbgsym" -DDepends="$package (= \${binary:Version})" \
            -DDescription="debug symbols for $package" -DSection=debug -DPriority=optional \
            -DAuto-Built-Package=debug-symbols -DBuild-Ids="$ids" \
            -UPre-Depends -URecommends -USuggests -UEnhances -UProvides -UConflicts -UReplaces -UBreaks -UHomepage)
        for r in "$root" "$dbgroot"; do
            (cd "$r" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum >DEBIAN/md5sums)
            chmod -R u+rwX,go+rX,go-w "$r"
            find "$r" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
            dpkg-deb --root-owner-group -Zxz --build "$r" "$out" >/dev/null
        done
        echo "$out/${package}_${version}_${arch}.deb"
        echo "$out/${package}-dbgsym_${version}_${arch}.deb"
    done
}

for target in "${targets[@]}"; do package "$target"; done
