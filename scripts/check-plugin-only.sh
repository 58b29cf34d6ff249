#!/bin/bash
# scripts/check-plugin-only.sh [TARGET] [GCC_VERSION] — the plug-in alone,
# built as an embedded SDK (Yocto's, Buildroot's) builds it: a clean configure
# with nothing but CMake, the C++20 cross compiler and a toolchain file written
# here the way an SDK writes its own (compilers by name, a find root that
# holds nothing), and no project switch: a cross build leaves the tests and
# tools off by itself. The configure must look nothing up: no find_package,
# find_library, find_path, find_file or find_program from the project's own
# CMake files, no folder of the build machine's packages (GoogleTest's
# sources, libsndfile, Eigen, /opt, /usr/include) in what they run or in the
# cache. BUILD_TESTING=OFF, the conventional switch, is honoured too. Then the
# plug-in targets alone (VST 2.4, and LV2 where the tree has it) are built,
# checked, and installed with their components into an image folder. TARGET: armhf (default), aarch64, x86_64;
# GCC_VERSION (say 11) takes Debian's versioned compilers, <triple>-g++-11.
set -euo pipefail
cd "$(dirname "$0")/.."
source=$(pwd)
target=${1:-armhf}
suffix=${2:+-$2}
case $target in
    armhf) triple=arm-linux-gnueabihf processor=arm ;;
    aarch64) triple=aarch64-linux-gnu processor=aarch64 ;;
    x86_64) triple=x86_64-linux-gnu processor=x86_64 ;;
    *) echo "unknown target: $target (armhf, aarch64 or x86_64)" >&2; exit 2 ;;
esac
command -v "$triple-g++$suffix" >/dev/null || { echo "no $triple-g++$suffix (scripts/setup.sh installs it)" >&2; exit 2; }
fail() { echo "check-plugin-only: FAIL: $*" >&2; exit 1; }
started=$SECONDS
sdk=$(mktemp -d /tmp/plugin-only.XXXXXX)
trap 'rm -rf "$sdk"' EXIT
mkdir "$sdk/sysroot"
cat >"$sdk/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR $processor)
set(CMAKE_C_COMPILER $triple-gcc$suffix)
set(CMAKE_CXX_COMPILER $triple-g++$suffix)
set(CMAKE_FIND_ROOT_PATH $sdk/sysroot)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

configure=(cmake -S "$source" -B "$sdk/build" -DCMAKE_TOOLCHAIN_FILE="$sdk/toolchain.cmake"
           -DCMAKE_BUILD_TYPE=Release)
echo "== configure: ${configure[*]}"
"${configure[@]}" --trace-expand --trace-format=json-v1 --trace-redirect="$sdk/trace.json" >"$sdk/configure.log" 2>&1 ||
    { cat "$sdk/configure.log"; fail "the configure"; }
! grep -A3 "Manually-specified variables were not used" "$sdk/configure.log" || fail "a variable given is not used"
grep -E "^-- The (C|CXX) compiler identification" "$sdk/configure.log"

echo "== what the project's CMake files looked up"
python3 - "$sdk/trace.json" "$source" <<'EOF' || fail "the configure looked something up"
import json, sys
trace, source = sys.argv[1], sys.argv[2] + "/"
finds, paths, commands = [], [], 0
machine = ("/usr/src", "/usr/include", "/usr/lib", "/usr/share", "/opt/", "sndfile", "eigen", "googletest", "gtest")
for line in open(trace):
    entry = json.loads(line)
    if "cmd" not in entry or not entry.get("file", "").startswith(source):
        continue
    commands += 1
    where = "%s:%d" % (entry["file"][len(source):], entry["line"])
    if entry["cmd"].lower().startswith("find_"):
        finds.append("%s %s(%s)" % (where, entry["cmd"], " ".join(entry["args"])))
    for arg in entry["args"]:
        if any(m in arg.lower() for m in machine):
            paths.append("%s %s: %s" % (where, entry["cmd"], arg))
print("%d commands from the project's CMake files; find_* calls: %d; build-machine paths: %d"
      % (commands, len(finds), len(paths)))
for item in finds + paths:
    print("  " + item)
sys.exit(1 if finds or paths else 0)
EOF
grep -q "^VELTRA_TESTS:BOOL=OFF" "$sdk/build/CMakeCache.txt" && grep -q "^VELTRA_TOOLS:BOOL=OFF" "$sdk/build/CMakeCache.txt" ||
    fail "a cross build has tests or tools on by default"
found='^(sndfile|eigen|gtest|gmock|googletest|benchmark|threads|python)[a-z0-9_]*:'
if grep -Eiq "$found" "$sdk/build/CMakeCache.txt"; then
    fail "the cache holds a look-up: $(grep -Ei "$found" "$sdk/build/CMakeCache.txt")"
fi
# Every cache entry that names a folder of the build machine's packages; the
# compilers and binutils (/usr/bin), CMake's own files and the install
# folders (GNUInstallDirs' defaults, under the prefix) are no look-up.
machine='/usr/(src|include|lib|share|local)|/opt/|googletest|sndfile|eigen'
held=$(grep -v '^#\|^//' "$sdk/build/CMakeCache.txt" | grep -E "=.*($machine)" | grep -Ev '^(CMAKE_(ROOT|COMMAND|CPACK_COMMAND|CTEST_COMMAND|EDIT_COMMAND|INSTALL_[A-Z_]*)|_GNUInstallDirs_[A-Z_]*):' || true)
[ -z "$held" ] || fail "the cache names folders of the build machine: $held"
echo "cache: tests and tools off, no look-up, no folder of the build machine"
[ ! -e "$sdk/build/tests" ] && [ ! -e "$sdk/build/googletest" ] && [ ! -e "$sdk/build/tools" ] ||
    fail "the build folder has tests or tools"
# The conventional switch: a native configure with BUILD_TESTING=OFF has no tests.
cmake -S "$source" -B "$sdk/native" -DBUILD_TESTING=OFF -DVELTRA_TOOLS=OFF >"$sdk/native.log" 2>&1 ||
    { cat "$sdk/native.log"; fail "the native configure with BUILD_TESTING=OFF"; }
! grep -A3 "Manually-specified variables were not used" "$sdk/native.log" || fail "BUILD_TESTING is not used"
grep -q "^VELTRA_TESTS:BOOL=OFF" "$sdk/native/CMakeCache.txt" && [ ! -e "$sdk/native/tests" ] ||
    fail "BUILD_TESTING=OFF leaves the tests on"
echo "BUILD_TESTING=OFF (native): no tests configured"

# The plug-in targets alone: the VST 2.4 effect, and the LV2 bundle's library
# where the tree has the LV2 edition.
plugins=(veltra_lumora)
components=(plugin)
if [ -f lv2/CMakeLists.txt ]; then plugins+=(veltra_lumora_lv2); components+=(lv2); fi
echo "== build the plug-in targets alone: ${plugins[*]}"
cmake --build "$sdk/build" -j "$(nproc)" --target "${plugins[@]}" >"$sdk/build.log" 2>&1 ||
    { tail -n 30 "$sdk/build.log"; fail "the plug-in does not build"; }
tail -n 1 "$sdk/build.log"
tests/host/check_library.sh "$sdk/build/plugin/veltra-lumora.so" || fail "the library's shape"
tests/host/check_target_attributes.sh "$sdk/build/plugin/veltra-lumora.so" "$target" docs/integrators.md ||
    fail "the library differs from what docs/integrators.md states"
if [ -f lv2/CMakeLists.txt ]; then
    tests/host/check_library.sh "$sdk/build/lv2/veltra-lumora.lv2/veltra-lumora.so" lv2_descriptor ||
        fail "the LV2 library's shape"
    tests/host/check_target_attributes.sh "$sdk/build/lv2/veltra-lumora.lv2/veltra-lumora.so" "$target" docs/integrators.md ||
        fail "the LV2 library differs from what docs/integrators.md states"
fi

echo "== install the ${components[*]} components into an image"
for component in "${components[@]}"; do
    cmake --install "$sdk/build" --component "$component" --prefix "$sdk/image/usr" --strip >/dev/null
done
(cd "$sdk/image" && find . -type f | sort)
echo "check-plugin-only: passed ($((SECONDS - started)) s)"
