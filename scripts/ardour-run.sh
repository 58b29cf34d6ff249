# scripts/ardour-run.sh — sourced by the Ardour checks: runs one of Ardour's
# programs (luasession, ardour-vst-scanner) natively or, for arm64 and armhf,
# under qemu user emulation in a sysroot (scripts/arm-sysroot.sh), always
# under a debugger, and tells a host crash from a failure.
#
# Ardour 7.3 headless now and then crashes by itself (heap corruption in its
# export and session teardown) with any plug-in that shows it many
# parameters. A run that dies by a signal is judged by the backtrace of the
# thread that received it: with no frame in our plug-in it is a host crash and
# is run again, up to three runs in all; with a frame of ours, or when no
# backtrace could be had, it is a failure. A run that reported a failure
# before it crashed is a failure too, so a crash never hides a wrong result,
# and a crashed run never counts as a pass.
#
# Before sourcing set: ardour_arch (native, arm64 or armhf), ardour_sysroot
# (for the ARM ones), ardour_work (a scratch folder); ours_pattern (an
# extended regular expression that a backtrace line of our plug-in matches).
# ARDOUR_LIB_DIR stands in for Ardour's folder only to try the crash account on
# a program that crashes on purpose.
ardour_lib=${ARDOUR_LIB_DIR:-/usr/lib/ardour7}
ardour_tries=3
# Each host crash's debugger log is kept here, for the record.
ardour_crash_logs=${ARDOUR_CRASH_LOGS:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/out/ardour-crashes}
# A run takes 10 to 20 s, under qemu too: two minutes is a hang.
ardour_timeout=${ARDOUR_TIMEOUT:-120}
host_crashes=0

case ${ardour_arch:-native} in
    native) ardour_root= gdb_program=gdb ;;
    arm64) ardour_root=$ardour_sysroot qemu=qemu-aarch64 gdb_program=gdb-multiarch ;;
    armhf) ardour_root=$ardour_sysroot qemu=qemu-arm gdb_program=gdb-multiarch ;;
    *) echo "ardour-run: unknown architecture $ardour_arch" >&2; return 2 ;;
esac

# Ardour's own settings; HOME and the XDG folders are set by the caller.
ardour_env=(LD_LIBRARY_PATH=$ardour_lib ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7
            ARDOUR_DLL_PATH=$ardour_lib VAMP_PATH=$ardour_lib/vamp)

# guest PROGRAM ARGS... — any other program of the target (e.g. our
# lumora-host), natively or under qemu in the same sysroot.
guest() {
    if [ -z "${qemu:-}" ]; then "$@"; else "$qemu" -L "$ardour_root" "$@"; fi
}

ardour_installed() {
    [ -x "$ardour_root$ardour_lib/luasession" ] && [ -x "$ardour_root$ardour_lib/ardour-vst-scanner" ] &&
        command -v "$gdb_program" >/dev/null && { [ -z "${qemu:-}" ] || command -v "$qemu" >/dev/null; }
}

# The debugger stops only on the signals that kill; everything Ardour sends
# itself passes through untouched.
gdb_common=(-q -batch -nx -iex "set auto-load off" -iex "set pagination off" -iex "set confirm off"
            -iex "set disable-randomization off"
            -ex "handle all nostop noprint pass"
            -ex "handle SIGSEGV SIGABRT SIGBUS SIGILL SIGFPE SIGSYS stop print nopass")

# ardour_once LOG EXTRA_ENV PROGRAM ARGS... — one run; sets run_state to ok,
# exit (non-zero status), timeout, crash-host, crash-ours or crash-unknown,
# and run_detail to a one-line account.
ardour_once() {
    local log=$1 extra=$2 program=$3; shift 3
    local gdblog=$log.gdb env_args=() e
    local environment=("${ardour_env[@]}" $extra)
    : >"$log"
    if [ -z "${qemu:-}" ]; then
        for e in "${environment[@]}"; do env_args+=(-ex "set environment $e"); done
        # The program's own output goes to LOG; the debugger's to LOG.gdb.
        local quoted; quoted=$(printf '%q ' "$@")
        timeout -k 10 "$ardour_timeout" "$gdb_program" "${gdb_common[@]}" "${env_args[@]}" \
            -ex "run $quoted >$log 2>&1" -ex "bt 200" -ex "info sharedlibrary" "$ardour_lib/$program" >"$gdblog" 2>&1
        [ $? -ne 124 ] || echo "TIMEOUT" >>"$gdblog"
    else
        for e in "${environment[@]}"; do env_args+=(-E "$e"); done
        local sock=$ardour_work/gdb.$$.$RANDOM.sock path=$ardour_root$ardour_lib/$program
        [ -e "$path" ] || path=$ardour_lib/$program
        timeout -k 10 "$ardour_timeout" "$qemu" -L "$ardour_root" -g "$sock" "${env_args[@]}" "$path" "$@" >"$log" 2>&1 &
        local qpid=$! waited=0
        while [ ! -S "$sock" ] && [ $waited -lt 100 ] && kill -0 $qpid 2>/dev/null; do sleep 0.1; waited=$((waited + 1)); done
        # The debugger looks for every library in the sysroot; ours, outside
        # it, by the folders that hold them.
        local ours_dirs; ours_dirs=$( (find "$ardour_work" -name '*.so*' -printf '%h\n'; dirname "$path") | sort -u | paste -sd:)
        timeout -k 10 "$ardour_timeout" "$gdb_program" "${gdb_common[@]}" -iex "set sysroot $ardour_root" \
            -iex "set solib-search-path $ours_dirs" -ex "target remote $sock" -ex continue -ex "bt 200" \
            -ex "info sharedlibrary" -ex kill "$path" >"$gdblog" 2>&1
        local gstatus=$?
        # qemu ends with the debugger; if not, it is stopped here, by its id.
        for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 $qpid 2>/dev/null || break; sleep 0.2; done
        kill $qpid 2>/dev/null
        wait $qpid 2>/dev/null
        rm -f "$sock"
        [ $gstatus -ne 124 ] || echo "TIMEOUT" >>"$gdblog"
    fi
    local signal; signal=$(sed -n 's/.*received signal \(SIG[A-Z0-9]*\).*/\1/p' "$gdblog" | head -n 1)
    if grep -q '^TIMEOUT' "$gdblog"; then
        run_state=timeout run_detail="no end after $ardour_timeout s"
    elif [ -n "$signal" ]; then
        local frames; frames=$(grep '^#[0-9]' "$gdblog")
        # The top frames by name, for the account.
        local names; names=$(echo "$frames" | sed -n 's/^#[0-9]* *\(0x[0-9a-f]* in \)\{0,1\}\([^ ]*\) .*/\2/p' |
            grep -Ev '^(\?\?|__pthread_kill.*|__GI_raise|raise|__GI_abort|abort)$' | head -n 5 | paste -sd'<' | sed 's/</ < /g')
        # A library the debugger did not find leaves its frames unnamed: such
        # a backtrace cannot show that none of them is ours.
        local unread; unread=$(grep -E '^[ 0-9a-fx]* No +/' "$gdblog" | awk '{print $NF}' | paste -sd' ')
        if [ -z "$frames" ]; then
            run_state=crash-unknown run_detail="$signal without a backtrace"
        elif [ -n "$unread" ]; then
            run_state=crash-unknown run_detail="$signal; the debugger did not find $unread"
        elif echo "$frames" | grep -Eq "$ours_pattern"; then
            run_state=crash-ours run_detail="$signal in our plug-in: $(echo "$frames" | grep -E "$ours_pattern" | head -n 1)"
        else
            run_state=crash-host run_detail="$signal in ${names:-unnamed frames}"
        fi
    elif grep -Eq 'exited normally' "$gdblog"; then
        run_state=ok run_detail=
    else
        local code; code=$(sed -n 's/.*exited with code \([0-9]*\).*/\1/p' "$gdblog" | head -n 1)
        run_state=exit run_detail="exit status ${code:-unknown}"
    fi
}

# ardour_run LABEL LOG PREPARE EXTRA_ENV PROGRAM ARGS... — up to three runs
# while each crashes in the host with no failure reported; PREPARE (a shell
# command, may be :) runs before each, to start from the same files. Returns 0
# when the last run ended normally (the caller then judges its output),
# non-zero otherwise, after saying why.
ardour_run() {
    local label=$1 log=$2 prepare=$3 extra=$4; shift 4
    local try
    for try in $(seq 1 $ardour_tries); do
        eval "$prepare"
        ardour_once "$log" "$extra" "$@"
        case $run_state in
            ok) return 0 ;;
            crash-host)
                if grep -q '^FAIL' "$log"; then
                    echo "$label: crashed after reporting a failure ($run_detail)" >&2
                    grep '^FAIL' "$log" >&2
                    return 1
                fi
                host_crashes=$((host_crashes + 1))
                local kept=$ardour_crash_logs/$(date +%Y%m%d-%H%M%S)-$$-${ardour_arch:-native}-${label// /-}.txt
                mkdir -p "$ardour_crash_logs" && cp "$log.gdb" "$kept" || kept="(not kept)"
                echo "$label: host crash (no frame of ours), retried: $run_detail; backtrace in $kept" ;;
            *)
                echo "$label: $run_state: $run_detail" >&2
                grep -v "Ignored format" "$log" | tail -n 15 >&2
                grep -A 12 'received signal' "$log.gdb" >&2 2>/dev/null
                return 1 ;;
        esac
    done
    echo "$label: $ardour_tries host crashes in a row (no frame of ours): no run to judge" >&2
    return 1
}

# After the two processes of a check: the first one's recording rendered
# through the plug-in in each process must give the same audio (from a third
# of a second on: a reopened session can start the render a few blocks before
# the host hands the plug-in its saved state, seen now and then under qemu,
# and the plug-in then glides to it). Reads $work/build.log, $work/reopen.log
# and the session in $work/session; fails the check otherwise.
compare_reopened_render() {
    local takes first second take result kept
    takes=$(sed -n 's/^TAKES //p' "$work/build.log")
    [ "${takes:-0}" -ge 1 ] 2>/dev/null || fail "the first process recorded no take (takes: ${takes:-none})"
    first=$(sed -n 's/^RENDER render-first //p' "$work/build.log")
    second=$(sed -n 's/^RENDER render-second //p' "$work/reopen.log")
    take=$(find "$work/session/interchange" -name '*%L.wav' | head -n 1)
    [ -f "$first" ] && [ -f "$second" ] && [ -f "$take" ] || fail "a render or the recording is missing"
    if ! result=$("$here/scripts/compare-renders.py" "$first" "$second" --settle 16384 --recording "$take"); then
        # Kept for a look: the renders, the recording and both processes' logs.
        kept=$here/out/ardour-renders/$(date +%Y%m%d-%H%M%S)-$$-$ardour_arch
        mkdir -p "$kept" && cp "$first" "$second" "$take" "$work"/*.log "$kept/" 2>/dev/null
        fail "the two renders differ, or do not differ from the recording: $result (kept in $kept)"
    fi
    echo "the render after reopening, against the first: $result"
}

# ", after N host crash(es) ..." for a check's last line, or nothing.
crash_account() {
    [ "$host_crashes" -eq 0 ] || echo ", after $host_crashes host crash(es) with no frame of ours, retried"
}
