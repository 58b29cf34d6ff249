#!/usr/bin/env python3
"""The stereo biquad kernel's entry points, in instructions per stereo frame,
counted under qemu on every target (and armhf's 16-register code on a
VFPv3-D16 core): instruction-count-kernel runs every form the target
compiles (the generic one, the composed one over the channels, the layout's
own) and the entry point as the target chooses it, CALLS calls each, and
marks the counts around them; the set-up of the calls (fresh input, ramps
armed again) is counted alone and taken off. Prints a Markdown table per
target; exits 1 when the chosen form counts more than another by over 1 %.

    kernel_counts.py [CALLS]     (from the repository root, builds in build/TARGET)
"""
import subprocess
import sys
import tempfile

from report import EMULATORS

COUNTER = "build/x86_64/bin/qemu-instruction-count.so"
# Row label, target, extra emulator options.
TARGETS = [
    ("aarch64", "aarch64", []),
    ("armhf, 32 double registers (qemu's default processor)", "armhf", []),
    ("armhf, 16 double registers (`-cpu cortex-r5f`, VFPv3-D16)", "armhf", ["-cpu", "cortex-r5f"]),
    ("x86_64", "x86_64", []),
]
FORMS = ["generic", "composed", "layout"]


def measure(target, options, calls):
    """{(entry, case): {form: instructions per frame, "chosen form": name}} in the driver's order."""
    with tempfile.NamedTemporaryFile(suffix=".marks") as marks:
        command = (EMULATORS[target][:1] + options + EMULATORS[target][1:] +
                   ["-plugin", f"{COUNTER},marks={marks.name}",
                    f"build/{target}/bin/instruction-count-kernel", str(calls)])
        run = subprocess.run(command, capture_output=True, text=True, check=True)
        totals = [int(line) for line in open(marks.name, encoding="utf-8") if line.strip()]
    rows = {}
    for i, line in enumerate(run.stdout.splitlines()):
        entry, form, chosen, shape, frames = line.split("\t")
        start, middle, end = totals[3 * i:3 * i + 3]
        per_frame = ((end - middle) - (middle - start)) / (calls * int(frames))
        rows.setdefault((entry, shape), {"chosen form": chosen})[form] = per_frame
    return rows


def cell(value):
    return f"{value:.1f}" if value is not None else "–"


def main():
    calls = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    dearer = []
    for label, target, options in TARGETS:
        rows = measure(target, options, calls)
        print(f"**{label}**\n")
        print("| entry point | case | generic | composed | layout | chosen | chosen / generic |")
        print("|---|---|---|---|---|---|---|")
        for (entry, shape), row in rows.items():
            chosen = row["chosen form"]
            print(f"| `{entry}` | {shape} | " + " | ".join(cell(row.get(form)) for form in FORMS) +
                  f" | {chosen}: {cell(row['chosen'])} | {row['chosen'] / row['generic']:.2f} × |")
            cheapest = min(FORMS, key=lambda form: row.get(form, float("inf")))
            if row["chosen"] > row[cheapest] * 1.01:
                dearer.append(f"{label}: {entry} ({shape}), {chosen} {row['chosen']:.1f} against {cheapest} "
                              f"{row[cheapest]:.1f}")
        print()
    print(f"Instructions per stereo frame over {calls} calls, the entry point's call included, the calls' set-up "
          "counted alone and taken off; frames per call as the case says, else 64 (16 for a ramp: one whole ramp). \"chosen\" is the entry "
          "point itself, as the target's build picks its form (`biquadkernel::kForms` in StereoBiquadKernel.h); "
          "armhf's layout picks its 16- or 32-register code at load, so the same build is counted on both "
          "processors.")
    for line in dearer:
        print(f"the chosen form is not the cheapest: {line}", file=sys.stderr)
    return 1 if dearer else 0


if __name__ == "__main__":
    sys.exit(main())
