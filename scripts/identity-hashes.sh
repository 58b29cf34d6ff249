#!/bin/bash
# scripts/identity-hashes.sh [OLD_REV [NEW_REV]]
# Shows that two builds of the VST 2.4 library behave byte for byte the same:
# tools/identity-hash (built from the current tree, for each target) plays one
# scripted session through each library at 44.1, 48 and 96 kHz and hashes
# every output sample, every audioMasterAutomate, every other host call,
# every text, every saved chunk and cell and the dispatcher's answers. The
# two sets of hashes are printed side by side.
#   OLD_REV  default: the merge-base of main and HEAD
#   NEW_REV  default: the current tree (its build/<target>); a revision is
#            built from git like OLD_REV; a folder (another worktree, with
#            its uncommitted changes; give it with a slash) is copied, without its build/ and .git,
#            and built the same way
#   TARGETS  environment, default x86_64,aarch64,armhf,armhf-d16 (ARM under
#            qemu; armhf-d16 is the armhf build on qemu's cortex-r5f, 16 double
#            registers, where the kernel picks its 16-register code at load)
# Revisions are exported with git archive into a temporary folder and only
# their plug-in is built. Exits 1 when any hash differs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# Revisions resolved to commits here, so that a branch named like a folder
# of the tree (lv2) is never taken for the folder.
old_rev=$(git rev-parse --verify "${1:-$(git merge-base main HEAD)}^{commit}")
new_rev=${2:-}
if [ -n "$new_rev" ] && [[ $new_rev != */* || ! -f $new_rev/CMakeLists.txt ]]; then
    new_rev=$(git rev-parse --verify "$new_rev^{commit}")
fi
targets=${TARGETS:-x86_64,aarch64,armhf,armhf-d16}
jobs=${JOBS:-4}

scratch=$(mktemp -d /tmp/identity-hashes.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

toolchain_of() {
    case $1 in
        x86_64) echo "" ;;
        aarch64) echo "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake" ;;
        armhf) echo "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake" ;;
        *) echo "unknown target: $1" >&2; exit 2 ;;
    esac
}
emulator_of() {
    case $1 in
        x86_64) echo "" ;;
        aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib" ;;
        armhf) echo "qemu-arm -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib" ;;
        armhf-d16) echo "qemu-arm -cpu cortex-r5f -L /usr/arm-linux-gnueabihf -E LD_LIBRARY_PATH=/usr/arm-linux-gnueabihf/lib" ;;
    esac
}

# A folder is named with a slash (./x, /work/wt/x), so that a branch called
# like a folder of the tree (lv2) stays a branch.
is_folder() { [[ $1 == */* && -f $1/CMakeLists.txt ]]; }

# build_revision REV TARGET -> prints the path of that revision's plug-in
build_revision() {
    local rev=$1 target=$2 src="$scratch/src-$1"
    if is_folder "$rev"; then
        src="$scratch/src-folder"
        if [ ! -d "$src" ]; then
            mkdir -p "$src"
            tar -C "$rev" --exclude=./build --exclude=./.git -cf - . | tar -x -C "$src"
        fi
    elif [ ! -d "$src" ]; then
        mkdir -p "$src"
        git archive "$rev" | tar -x -C "$src"
    fi
    # shellcheck disable=SC2046
    (cd "$src" && cmake -S . -B "build/$target" -G Ninja $(toolchain_of "$target") -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTRA_TESTS=OFF -DVELTRA_TOOLS=OFF >/dev/null &&
        cmake --build "build/$target" -j "$jobs" --target veltra_lumora >"$src-$target.log" 2>&1) ||
        { tail -n 30 "$src-$target.log" >&2; echo "cannot build $rev for $target" >&2; exit 1; }
    echo "$src/build/$target/plugin/veltra-lumora.so"
}

old_name=$(git rev-parse --short "$old_rev")
if is_folder "$new_rev"; then new_name=$(basename "$new_rev"); elif [ -n "$new_rev" ]; then new_name=$(git rev-parse --short "$new_rev"); else new_name="tree"; fi
if [ -z "$new_rev" ] && [ -n "$(git status --porcelain --untracked-files=no)" ]; then new_name="tree+changes"; fi

# The builds the targets run (armhf-d16 runs the armhf one), each once.
builds=$(for target in ${targets//,/ }; do echo "${target%-d16}"; done | sort -u)
for build in $builds; do
    [ -f "build/$build/build.ninja" ] || scripts/configure.sh "$build"
    wanted=(identity-hash)
    [ -n "$new_rev" ] || wanted+=(veltra_lumora)
    cmake --build "build/$build" -j "$jobs" --target "${wanted[@]}" >"$scratch/build-tool-$build.log" 2>&1 ||
        { tail -n 30 "$scratch/build-tool-$build.log" >&2; exit 1; }
done

status=0
printf '%-8s %-6s %-13s %-18s %-18s %s\n' target rate part "old $old_name" "new $new_name" same
for target in ${targets//,/ }; do
    build=${target%-d16}
    old_lib=$(build_revision "$old_rev" "$build")
    if [ -n "$new_rev" ]; then new_lib=$(build_revision "$new_rev" "$build"); else new_lib="$root/build/$build/plugin/veltra-lumora.so"; fi
    # shellcheck disable=SC2046
    $(emulator_of "$target") "build/$build/bin/identity-hash" "$old_lib" >"$scratch/old-$target.txt"
    # shellcheck disable=SC2046
    $(emulator_of "$target") "build/$build/bin/identity-hash" "$new_lib" >"$scratch/new-$target.txt"
    while read -r rate part old_hash rest && read -r _ _ new_hash _ <&3; do
        if [ "$old_hash" = "$new_hash" ]; then same=equal; else same=DIFFERENT; status=1; fi
        printf '%-8s %-6s %-13s %-18s %-18s %s %s\n' "$target" "$rate" "$part" "$old_hash" "$new_hash" "$same" "$rest"
    done <"$scratch/old-$target.txt" 3<"$scratch/new-$target.txt"
    [ "$(wc -l <"$scratch/old-$target.txt")" = "$(wc -l <"$scratch/new-$target.txt")" ] || { echo "$target: line counts differ"; status=1; }
done
if [ $status -eq 0 ]; then echo "identity-hashes: every hash equal"; else echo "identity-hashes: hashes DIFFER"; fi
exit $status
