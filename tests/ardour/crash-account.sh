#!/bin/bash
# tests/ardour/crash-account.sh [arm64 SYSROOT] — shows that the Ardour
# checks' runner (scripts/ardour-run.sh) tells a host crash from a failure,
# on small stand-in programs put where it looks for Ardour's: a host that
# aborts with no frame of ours is run three times and never passes; one that
# crashes once and then ends well passes after one retry; a crash in a
# library named like our plug-in fails at once; a crash after the output
# reported a failure fails at once; a plain non-zero exit fails. With arm64
# and a sysroot (scripts/arm-sysroot.sh), the same under qemu.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
arch=${1:-native}
sysroot=${2:-}
case $arch in
    native) cc=cc ;;
    arm64) cc=aarch64-linux-gnu-gcc ;;
    *) echo "usage: tests/ardour/crash-account.sh [arm64 SYSROOT]" >&2; exit 2 ;;
esac
work=$(mktemp -d /tmp/crash-account.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0

# A stand-in host: prints what the Lua sessions print, then does what its
# first argument says; "once" aborts only on its first run.
cat >"$work/host.c" <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
void veltra_crash(void);
int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "ok";
    if (strcmp(what, "fail") == 0) puts("FAIL a wrong result");
    puts("DONE");
    fflush(stdout);
    if (strcmp(what, "once") == 0) {
        FILE* mark = fopen(argv[2], "r");
        if (mark) { fclose(mark); return 0; }
        mark = fopen(argv[2], "w");
        fclose(mark);
        abort();
    }
    if (strcmp(what, "abort") == 0 || strcmp(what, "fail") == 0) abort();
    if (strcmp(what, "ours") == 0) veltra_crash();
    if (strcmp(what, "exit") == 0) return 3;
    return 0;
}
EOF
echo 'void veltra_crash(void) { *(volatile int*)0 = 1; }' >"$work/ours.c"
mkdir -p "$work/lib"
$cc -shared -fPIC -o "$work/lib/veltra-lumora.so" "$work/ours.c" &&
    $cc -o "$work/lib/luasession" "$work/host.c" "$work/lib/veltra-lumora.so" -Wl,-rpath,"$work/lib" ||
    { echo "crash-account: cannot build the stand-ins" >&2; exit 1; }

ardour_arch=$arch ardour_sysroot=$sysroot ardour_work=$work ours_pattern='veltra-lumora'
ARDOUR_LIB_DIR=$work/lib ARDOUR_CRASH_LOGS=$work/crashes
. "$here/scripts/ardour-run.sh"

expect() {  # expect STATUS STATE CRASHES ARGS... — one case, judged by ardour_run's answer
    local want_status=$1 want_state=$2 want_crashes=$3; shift 3
    host_crashes=0
    ardour_run "case $*" "$work/run.log" : "" luasession "$@" >"$work/out.txt" 2>&1
    local status=$?
    status=$((status != 0))
    if [ "$status" = "$want_status" ] && [ "$run_state" = "$want_state" ] && [ "$host_crashes" = "$want_crashes" ]; then
        echo "ok: $* -> $run_state, status $status, $host_crashes host crash(es)"
    else
        echo "FAIL: $* -> $run_state, status $status, $host_crashes host crash(es);" \
            "expected $want_state, status $want_status, $want_crashes" >&2
        cat "$work/out.txt" >&2
        failures=$((failures + 1))
    fi
}
expect 0 ok 0 ok
expect 1 crash-host 3 abort
expect 0 ok 1 once "$work/mark"
expect 1 crash-ours 0 ours
expect 1 crash-host 0 fail
expect 1 exit 0 exit
[ $failures -eq 0 ] || { echo "crash-account ($arch): $failures case(s) failed" >&2; exit 1; }
echo "crash-account ($arch): the runner tells host crashes from failures"
