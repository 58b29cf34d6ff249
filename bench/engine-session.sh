#!/usr/bin/env bash
# engine-session.sh VSTBENCH_DIR PLUGIN.so [rounds=3] [seconds=20]
# The engine's performance figures in one session, with vstbench from the
# shared benchmark host (build it with make in a scratch copy): our plug-in in
# the Digital mode with six bands against LSP's 16-band parametric equalizer
# with the equivalent six bands (its analyser off), our plug-in in the Analog
# mode with every band in against the reference floor of 32 sections, and the
# harness itself. Rounds go over the whole list, so each figure's runs are
# spread over the session's noise; then callgrind counts instructions.
# Needs the peer from Debian (lsp-plugins-vst, installed or unpacked and named
# by LSP_VST) for the Digital comparison; without it that comparison is left out.
set -euo pipefail
bench=$(cd "$1" && pwd); plugin=$(readlink -f "$2"); rounds=${3:-3}; seconds=${4:-20}
cd "$bench"
# LSP_VST names the peer's library where it is unpacked rather than installed.
lsp=${LSP_VST:-$(dpkg -L lsp-plugins-vst 2>/dev/null | grep -E '/para-equalizer-x16-stereo.so$' | head -1 || true)}

digital6=(--set 2=1 --set 19=1 --set 20=0.5 --setd 22=100 --setd 23=3 --setd 25=500 --setd 26=-3
          --setd 28=2500 --setd 29=3 --setd 31=8000 --setd 32=2 --set 33=1 --set 34=0.75)
analogAll=(--set 3=1 --set 17=1)
lsp6=(--setd ft_0=Hi-pass --setd f_0=30 --setd q_0=0.707 --setd ft_1=Lo-shel --setd f_1=100 --setd g_1=3
      --setd q_1=0.707 --setd ft_2=Bell --setd f_2=500 --setd g_2=-3 --setd q_2=1 --setd ft_3=Bell
      --setd f_3=2500 --setd g_3=3 --setd q_3=1 --setd ft_4=Hi-shel --setd f_4=8000 --setd g_4=2
      --setd q_4=0.707 --setd ft_5=Lo-pass --setd f_5=18000 --setd q_5=0.707)

run() {  # run LABEL PLUGIN ARGS...
    local label=$1 target=$2; shift 2
    echo "label=$label $(./vstbench "$target" --rate 48000 --block 64 --seconds "$seconds" --rt-prio 10 --quiet "$@" | grep '^RESULT')"
}

echo "# $(date -u) $(uname -r) cpus=$(nproc) start: $(uptime)"
for r in $(seq "$rounds"); do
    echo "# round $r: $(uptime)"
    run null builtin:null
    [ -n "$lsp" ] && run lsp-peq16-6band "$lsp" "${lsp6[@]}"
    run ours-digital6 "$plugin" "${digital6[@]}"
    run ours-analog-all "$plugin" "${analogAll[@]}"
    run floor-sse2-group-x32 builtin:floor-sse2-group:32
done
echo "# end: $(uptime)"
for c in "ours-digital6 $plugin ${digital6[*]}" "ours-analog-all $plugin ${analogAll[*]}" \
         "floor-sse2-group-x32 builtin:floor-sse2-group:32" ${lsp:+"lsp-peq16-6band $lsp ${lsp6[*]}"}; do
    read -r -a args <<<"$c"
    echo "callgrind label=${args[0]} $(./callgrind.sh "${args[@]:1}" --block 64 | tail -1)"
done
