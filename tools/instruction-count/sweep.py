#!/usr/bin/env python3
"""The dearest 64-frame block of a transition wherever it lands in the
analyser's cycle: the change is made at every phase of one whole period of
the analyser's hop (32 blocks) and the curve's interval (15 blocks), 480
phases, and the dearest block after it is set against the median block of
the steady state it leads to. Counted under qemu as report.py counts.

    sweep.py BUILD_ROOT [--targets aarch64,armhf] [--what switch,lf,hmf] [--runs 8]

switch: "EQ Mode" Digital -> Analog with every Analog band in (the catch-up
and the fade in), and back (the fade out); lf, hmf...: an Analog selector
changed and changed back (see report.py's ANALOG_CHANGES).
"""
import argparse
import math
import os
import statistics
import sys
from concurrent.futures import ThreadPoolExecutor

from report import ANALOG_ALL, ANALOG_CHANGES, WARM_UP_BLOCKS_64, Runner

CYCLE = 32 * 15 // math.gcd(32, 15)  # blocks: the hop and the curve interval meet again
SPACING = 61  # blocks between changes; prime to CYCLE, so the changes meet every phase
HALF = 36  # blocks from a change to its return: the catch-up and the 20 ms fade are over


def transitions(what):
    """(base settings, parameter index, value there, value back, steady settings)."""
    if what == "switch":
        return ANALOG_ALL[1:] + ["2=1"], 2, "0", "1", ANALOG_ALL
    for index, name, a, b in ANALOG_CHANGES:
        if name.split()[0].lower() == what:
            return ANALOG_ALL + [f"{index}={a}"], index, b, a, ANALOG_ALL + [f"{index}={b}"]
    raise SystemExit(f"unknown transition: {what}")


def sweep_run(runner, settings, index, there, back, offset, count):
    """Changes at `count` phases from `offset`: per change, the dearest block
    going there and the dearest coming back."""
    first = WARM_UP_BLOCKS_64 + offset
    schedule = [f"@{first}+{SPACING}/{index}={there}", f"@{first + HALF}+{SPACING}/{index}={back}"]
    blocks = first + count * SPACING
    costs = runner.block_costs(64, blocks, settings + schedule)
    out = []
    for j in range(count):
        start = first + j * SPACING
        out.append(((start % CYCLE), max(costs[start:start + HALF]), max(costs[start + HALF:start + SPACING])))
    return out


def measure(root, target, what, runs):
    runner = Runner(root, target)
    settings, index, there, back, steady_settings = transitions(what)
    per_run = -(-CYCLE // runs)
    jobs = []
    for r in range(runs):
        k0 = r * per_run
        count = min(per_run, CYCLE - k0)
        if count > 0:
            jobs.append(((k0 * SPACING) % CYCLE, count))
    with ThreadPoolExecutor(max_workers=len(jobs) + 1) as pool:
        steady = pool.submit(runner.block_costs, 64, WARM_UP_BLOCKS_64 + 2000, steady_settings)
        results = list(pool.map(lambda job: sweep_run(runner, settings, index, there, back, *job), jobs))
        base = statistics.median(steady.result()[WARM_UP_BLOCKS_64:])
    rows = [row for result in results for row in result]
    phases = sorted({phase for phase, _, _ in rows})
    worst_there = max(rows, key=lambda row: row[1])
    worst_back = max(rows, key=lambda row: row[2])
    over = sum(1 for _, t, b in rows if max(t, b) > 4 * base)
    return base, worst_there, worst_back, over, len(phases)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("--targets", default="aarch64,armhf")
    parser.add_argument("--what", default="switch")
    parser.add_argument("--runs", type=int, default=8, help="qemu runs per target and transition, in parallel")
    args = parser.parse_args()
    print("| target | transition | phases | median steady block | dearest block there (phase) | "
          "dearest block back (phase) | phases above 4 × |")
    print("|---|---|---|---|---|---|---|")
    for target in args.targets.split(","):
        for what in args.what.split(","):
            base, there, back, over, phases = measure(args.root, target, what, args.runs)
            print(f"| {target} | {what} | {phases} | {base:,.0f} | {there[1] / base:.2f} × ({there[1]:,}, {there[0]}) | "
                  f"{back[2] / base:.2f} × ({back[2]:,}, {back[0]}) | {over} |")
            sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
