#!/usr/bin/env python3
"""The spectrum analyser alone, in instructions per stereo frame, counted under
qemu on every target (and armhf's 16-register code on a VFPv3-D16 core):
instruction-count-analyser runs HOPS and 2 x HOPS hops of noise at 48 kHz in
64-frame calls, "1 s" and "Infinite"; the difference leaves the analyser's
cost without start-up. Prints a Markdown table.

    analyser_counts.py [HOPS]     (from the repository root, builds in build/TARGET)
"""
import re
import subprocess
import sys

from report import EMULATORS, RATE

COUNTER = "build/x86_64/bin/qemu-instruction-count.so"
HOP = 2048
BLOCK = 64
# Row label, target, extra emulator options.
ROWS = [
    ("x86_64", "x86_64", []),
    ("aarch64", "aarch64", []),
    ("armhf, 32 double registers (qemu's default processor)", "armhf", []),
    ("armhf, 16 double registers (`-cpu cortex-r5f`, VFPv3-D16)", "armhf", ["-cpu", "cortex-r5f"]),
]


def instructions(target, options, hops, acquisition):
    command = (EMULATORS[target][:1] + options + EMULATORS[target][1:] + ["-plugin", COUNTER] +
               [f"build/{target}/bin/instruction-count-analyser", str(RATE), str(BLOCK), str(hops), acquisition])
    run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"instructions: (\d+)", run.stderr).group(1))


def per_frame(target, options, hops, acquisition):
    extra = instructions(target, options, 2 * hops, acquisition) - instructions(target, options, hops, acquisition)
    return extra / (hops * HOP)


def main():
    hops = int(sys.argv[1]) if len(sys.argv) > 1 else 40
    print(f"| analyser alone, instructions per stereo frame, {RATE // 1000} kHz, {BLOCK}-frame calls "
          "| \"1 s\" | \"Infinite\" |")
    print("|---|---|---|")
    for label, target, options in ROWS:
        print(f"| {label} | {per_frame(target, options, hops, '1'):.1f} | {per_frame(target, options, hops, '0'):.1f} |")
    print(f"\n{hops} hops against {2 * hops}, the difference over {hops} × {HOP} frames.")


if __name__ == "__main__":
    main()
