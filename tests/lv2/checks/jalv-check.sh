#!/bin/bash
# jalv-check.sh URI WORK_DIR: the plug-in in jalv's console build, headless,
# against a JACK dummy server started here (non-realtime, so no realtime
# privileges are needed; a server name of its own, so no other JACK user is
# disturbed) and stopped by its process id. WORK_DIR/state is a state folder
# saved by lv2-lilv-host. Checks:
#   - jalv runs it, the sines of jack_simple_client reach it, "monitors"
#     reads line and rms (a sine's line: nothing in most of the midrange,
#     so -70 dB or just above);
#   - the four Digital bands at -16 dB, set from standard input, lower the
#     rms meter by more than 10 dB;
#   - jalv -l WORK_DIR/state restores every saved port value ("controls").
set -uo pipefail
uri=$1 work=$2
here=$(dirname "$0")
export JACK_DEFAULT_SERVER="lv2check-$$" JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
failed=0
pids=()
rm -f "$work"/jalv-*.out
fail() { echo "    FAIL: $*"; failed=1; }

# Clients first, then the server. Each runs under timeout, which passes the
# signal on and kills what ignores it 5 s later (a JACK client whose server
# has gone can hang in its exit).
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; wait "${pids[i]}" 2>/dev/null; done
    pids=()
}
trap stop_all EXIT

wait_for_port() {  # wait_for_port PORT: up to 10 s
    local i
    for i in $(seq 50); do
        timeout -k 2 5 jack_lsp 2>/dev/null | grep -qxF "$1" && return 0
        sleep 0.2
    done
    return 1
}

# run_jalv NAME OUT [jalv options]: jalv reading commands from the fifo NAME.in,
# which this shell holds open on descriptor 3 until close_jalv (opened for
# reading and writing first, so that no open blocks and no write fails if
# jalv has gone); its output in OUT.
run_jalv() {
    local name=$1 out=$2; shift 2
    rm -f "$work/$name.in"; mkfifo "$work/$name.in"
    exec 3<>"$work/$name.in"
    # Line-buffered, so what it printed so far can be read while it runs.
    timeout -k 5 60 stdbuf -oL jalv -n "$name" -x "$@" "$uri" <"$work/$name.in" >"$out" 2>&1 3>&- &
    jalv_pid=$!
    pids+=("$jalv_pid")
}
close_jalv() {
    exec 3>&-
    wait "$jalv_pid" 2>/dev/null
}
value() {  # value SYMBOL FILE: the last "SYMBOL = VALUE" jalv printed
    sed -n "s/^\(> \)*$1 = \([-0-9.e+a-z]*\)$/\2/p" "$2" | tail -n 1
}

timeout -k 5 60 jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
if ! timeout -k 2 10 jack_wait -w -t 10 >/dev/null 2>&1; then
    cat "$work/jackd.log"; echo "    FAIL: the JACK dummy server did not start"; exit 1
fi
timeout -k 5 60 jack_simple_client lv2tone >"$work/tone.log" 2>&1 &
pids+=($!)
wait_for_port lv2tone:output1 || fail "jack_simple_client did not start"

# 1. A control set from standard input, line and rms read with "monitors".
run_jalv lv2eq "$work/jalv-set.out"
if wait_for_port lv2eq:in_l; then
    timeout -k 2 5 jack_connect lv2tone:output1 lv2eq:in_l
    timeout -k 2 5 jack_connect lv2tone:output2 lv2eq:in_r
    printf 'set mode 1\n' >&3
    sleep 3
    printf 'monitors\n' >&3
    sleep 0.5
    cp "$work/jalv-set.out" "$work/jalv-before.out"
    printf 'set d_ls_freq 600\nset d_ls_gain -16\nset d_lm_gain -16\nset d_hm_gain -16\nset d_hs_freq 1500\nset d_hs_gain -16\n' >&3
    sleep 4
    printf 'monitors\ncontrols\n' >&3
    sleep 0.5
else
    fail "jalv did not register its ports"
fi
close_jalv
line0=$(value line "$work/jalv-before.out"); rms0=$(value rms "$work/jalv-before.out")
line1=$(value line "$work/jalv-set.out"); rms1=$(value rms "$work/jalv-set.out")
gain=$(value d_ls_gain "$work/jalv-set.out")
echo "    monitors: line $line0 dB, rms $rms0 dB; with the bands at -16 dB (jalv shows d_ls_gain = $gain): line $line1 dB, rms $rms1 dB"
if [ -z "$rms0" ] || [ -z "$rms1" ] || [ -z "$line0" ] || [ -z "$line1" ]; then
    sed 's/^/    | /' "$work/jalv-set.out" | tail -n 40; fail "no line and rms in jalv's monitors"
else
    python3 -c "
import sys
line0, rms0, line1, rms1, gain = map(float, sys.argv[1:])
ok = -90 < rms0 <= 0 and -70 <= line0 <= -20 and rms1 < rms0 - 10 and -70 <= line1 <= -20 and gain == -16
sys.exit(0 if ok else 1)" "$line0" "$rms0" "$line1" "$rms1" "${gain:-nan}" ||
        fail "expected the sines on the rms meter (above -90 dB), the line within -70..-20 dB and the cut to lower rms by more than 10 dB"
fi

# 2. Ports restored from a state folder.
if [ -f "$work/state/state.ttl" ]; then
    run_jalv lv2eqstate "$work/jalv-load.out" -l "$work/state"
    sleep 2
    printf 'controls\n' >&3
    sleep 0.5
    close_jalv
    serdi -i turtle -o ntriples "$work/state/state.ttl" >"$work/state.nt"
    python3 - "$work/state.nt" "$work/jalv-load.out" <<'EOF' || failed=1
import re, sys
triples = [re.match(r'(\S+) (\S+) (.*) \.$', l).groups() for l in open(sys.argv[1]) if l.strip()]
LV2, PSET = "http://lv2plug.in/ns/lv2core#", "http://lv2plug.in/ns/ext/presets#"
def get(s, p):
    return next((o for s2, p2, o in triples if s2 == s and p2 == f"<{p}>"), None)
saved = {}
for s, p, o in triples:
    if p == f"<{LV2}port>":
        symbol, value = get(o, LV2 + "symbol"), get(o, PSET + "value")
        if symbol and value:
            saved[symbol.split('"')[1]] = float(value.split('"')[1])
shown = dict(re.findall(r'(?:> )*(\w+) = (\S+)', open(sys.argv[2]).read()))
wrong = [f"{k}: saved {v}, jalv {shown.get(k)}" for k, v in saved.items()
         if k not in shown or abs(float(shown[k]) - v) > 1e-6 * max(1.0, abs(v))]
print(f"    jalv -l: {len(saved) - len(wrong)} of {len(saved)} saved port values restored")
for w in wrong[:10]:
    print("    FAIL: " + w)
sys.exit(1 if wrong or not saved else 0)
EOF
else
    fail "no state folder at $work/state (lv2-lilv-host saves it)"
fi
stop_all
exit $failed
