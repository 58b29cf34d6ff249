#!/usr/bin/env python3
"""Instructions per stereo frame of the whole plug-in, counted under qemu user
emulation (exact and repeatable whatever the machine is doing), in the steady
settings, while one transition runs, and in the dearest blocks.

    report.py BUILD_ROOT [--seconds S] [--targets x86_64,aarch64,armhf,armhf-d16]
              [--edition vst|lv2 | --compare]

BUILD_ROOT holds build/<target>/bin/instruction-count-driver, the plug-in in
build/<target>/plugin/veltra-lumora.so and, in build/x86_64/bin, the counting
qemu plug-in; for the LV2 edition build/<target>/bin/instruction-count-lv2-driver
and build/<target>/lv2/veltra-lumora.lv2/veltra-lumora.so (armhf-d16: the armhf
build run on qemu's cortex-r5f, 16 double registers). Every run plays
noise at 48 kHz through the driver, which marks each block; a run's first
second (loading, preparation, the analyser filling up) is never counted.
--edition picks the edition the whole table counts (the VST 2.4 one by
default); --compare counts the steady settings in both and prints them side
by side with the difference, which should stay within 2 %.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

RATE = 48000
WARM_UP_BLOCKS_64 = RATE // 64  # one second

# Mixing-engineer settings: Low Cut 32 Hz, Low Shelf +3 dB at 100 Hz, Lo-Mid
# -3 dB at 500 Hz, Hi-Mid +3 dB at 2.5 kHz, High Shelf +2 dB at 8 kHz, High Cut
# 18 kHz; the Analog mode with every band in; the Digital mode flat.
DIGITAL6 = ["2=1", "19=1", "20=0.5", "22:100", "23:3", "25:500", "26:-3", "28:2500", "29:3",
            "31:8000", "32:2", "33=1", "34=0.75"]
ANALOG_ALL = ["2=0", "3=1", "17=1"]
DIGITAL_FLAT = ["2=1"]

EMULATORS = {
    "x86_64": ["qemu-x86_64"],
    "aarch64": ["qemu-aarch64", "-L", "/usr/aarch64-linux-gnu"],
    "armhf": ["qemu-arm", "-L", "/usr/arm-linux-gnueabihf"],
    "armhf-d16": ["qemu-arm", "-cpu", "cortex-r5f", "-L", "/usr/arm-linux-gnueabihf"],
}

# armhf-d16 is the armhf build on a core with 16 double registers (qemu's
# cortex-r5f, VFPv3-D16: Debian's baseline), where the library picks its
# 16-register code at load; qemu's default processor has 32.
BUILD_FOLDERS = {"armhf-d16": "armhf"}

# Analog selectors and knobs whose change is dear (a warm-up): parameter index,
# name, and two values to alternate between.
ANALOG_CHANGES = [
    (4, "HP Freq", "0.1", "0.7"),
    (18, "LP Freq", "0.1", "0.7"),
    (15, "HF Freq", "0.1", "0.7"),
    (12, "HMF Freq", "0.05", "0.75"),
    (9, "LMF Freq", "0.05", "0.75"),
    (6, "LF Freq", "0.1", "0.7"),
    (13, "HMF Gain", "0", "1"),
    (10, "LMF Gain", "0", "1"),
    (7, "LF Gain", "0", "1"),
]


# Each edition's driver and library in build/<target>; both drivers take the
# same settings (by VST 2.4 parameter index; the LV2 one writes the plain
# values to the control ports).
EDITIONS = {
    "vst": ("bin/instruction-count-driver", "plugin/veltra-lumora.so"),
    "lv2": ("bin/instruction-count-lv2-driver", "lv2/veltra-lumora.lv2/veltra-lumora.so"),
}


class Runner:
    def __init__(self, root, target, edition="vst"):
        self.root = root
        self.target = target
        self.counter = os.path.join(root, "build/x86_64/bin/qemu-instruction-count.so")
        driver, plugin = EDITIONS[edition]
        folder = BUILD_FOLDERS.get(target, target)
        self.driver = os.path.join(root, f"build/{folder}/{driver}")
        self.plugin = os.path.join(root, f"build/{folder}/{plugin}")

    def block_costs(self, block, blocks, settings):
        """Instructions of each block, in order."""
        with tempfile.NamedTemporaryFile(suffix=".marks") as marks:
            command = EMULATORS[self.target] + ["-plugin", f"{self.counter},marks={marks.name}",
                                                self.driver, self.plugin, str(RATE), str(block),
                                                str(blocks)] + settings
            result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if result.returncode != 0:
                raise RuntimeError(f"{' '.join(command)}: {result.stderr.strip()}")
            totals = [int(line) for line in open(marks.name)]
        if len(totals) != blocks + 1:
            raise RuntimeError(f"{self.target}: {len(totals)} marks for {blocks} blocks")
        return [b - a for a, b in zip(totals, totals[1:])]


def per_frame(costs, block, first, last):
    return sum(costs[first:last]) / ((last - first) * block)


def steady(runner, settings, block, seconds):
    warm = RATE // block
    counted = seconds * RATE // block
    costs = runner.block_costs(block, warm + counted, settings)
    return per_frame(costs, block, warm, warm + counted)


def toggled(runner, settings, changes, period, seconds):
    """Per frame with `changes` (index, value a, value b) alternating every
    `period` 64-frame blocks, so the transition they start never ends."""
    warm = WARM_UP_BLOCKS_64
    counted = seconds * RATE // 64
    schedule = []
    for index, a, b in changes:
        schedule += [f"@{warm}+{2 * period}/{index}{a}", f"@{warm + period}+{2 * period}/{index}{b}"]
    costs = runner.block_costs(64, warm + counted, settings + schedule)
    # The first transition starts at the first counted block.
    return per_frame(costs, 64, warm, warm + counted)


def mode_fade(runner, seconds):
    """Per frame while the mode fades from Analog to Digital with both
    sections running (the fade out needs no priming, so each cycle's fade is
    found by its timing): Analog at 0, Digital at 30 of every 60 blocks."""
    warm = WARM_UP_BLOCKS_64
    cycles = max(1, seconds * RATE // 64 // 60)
    fade_blocks = -(-RATE // 50 // 64)  # 20 ms
    settings = DIGITAL6 + ["3=1", "17=1", f"@{warm}+60/2=0", f"@{warm + 30}+60/2=1"]
    costs = runner.block_costs(64, warm + 60 * cycles, settings)
    frames = total = 0
    for c in range(cycles):
        start = warm + 60 * c + 30
        # The last block of the fade may be partly settled: left out.
        total += sum(costs[start:start + fade_blocks - 1])
        frames += 64 * (fade_blocks - 1)
    return total / frames


def dearest(runner, settings, index, value_a, value_b, switches=4, both_ways=True):
    """The dearest 64-frame block after each change of parameter `index`
    (alternately to value_b and value_a, 751 blocks apart so the change meets
    the analyser and the curve at other phases) against the median block of
    the steady stretch after it. Without both_ways only the changes to
    value_b count."""
    warm = WARM_UP_BLOCKS_64
    period = 751
    schedule = [f"@{warm}+{2 * period}/{index}={value_b}", f"@{warm + period}+{2 * period}/{index}={value_a}"]
    costs = runner.block_costs(64, warm + switches * period, settings + schedule)
    worst, steady_blocks = 0, []
    for s in range(0, switches, 1 if both_ways else 2):
        start = warm + s * period
        worst = max(worst, max(costs[start:start + 100]))
        steady_blocks += costs[start + 200:start + period]
    return worst, statistics.median(steady_blocks)


def measure(root, target, seconds, edition="vst"):
    r = Runner(root, target, edition)
    digital6_64 = steady(r, DIGITAL6, 64, seconds)
    rows = {
        "digital6_64": digital6_64,
        "digital6_512": steady(r, DIGITAL6, 512, seconds),
        "analog_64": steady(r, ANALOG_ALL, 64, seconds),
        "flat_64": steady(r, DIGITAL_FLAT, 64, seconds),
        "flat_512": steady(r, DIGITAL_FLAT, 512, seconds),
        # A crossfade lasts 30 ms (22.5 blocks): a new preset every 20 blocks.
        "cut": toggled(r, DIGITAL6, [(20, "=0.36", "=0.5")], 20, seconds) / digital6_64,
        # The Power fade lasts 10 ms (7.5 blocks): Power toggled every 7.
        "power": toggled(r, DIGITAL6, [(231, "=0", "=1")], 7, seconds) / digital6_64,
        # A 6 dB glide needs about 330 ms to settle: a new target every 10 blocks.
        "gain1": toggled(r, DIGITAL6, [(23, ":-3", ":3")], 10, seconds) / digital6_64,
        "gain4": toggled(r, DIGITAL6, [(i, ":-3", ":3") for i in (23, 26, 29, 32)], 10, seconds)
        / digital6_64,
        "mode": mode_fade(r, seconds) / digital6_64,
    }
    worst, base = dearest(r, ANALOG_ALL[1:] + ["2=1"], 2, "1", "0", both_ways=False)
    rows["switch"] = (worst, base)
    changes = []
    for index, name, a, b in ANALOG_CHANGES:
        worst, base = dearest(r, ANALOG_ALL, index, a, b, switches=2)
        changes.append((worst / base, name, worst, base))
    rows["selector"] = max(changes)
    # The same changes at every phase of the analyser's and the curve's cycle.
    from sweep import measure as sweep_at_every_phase  # sweep.py imports this module
    for key, what in (("switch_any_phase", "switch"), ("lf_any_phase", "lf")):
        base, there, back, _, _ = sweep_at_every_phase(root, target, what, 8)
        worst = max(there[1], back[2])
        rows[key] = (worst, base)
    return rows


GOALS = {  # row: (aarch64, armhf)
    "digital6_64": ("≤ 190", "≤ 380"),
    "digital6_512": ("≤ 130", "≤ 300"),
    "analog_64": ("≤ 300", "≤ 800"),
    "cut": ("≤ 1.3 ×", "≤ 1.3 ×"),
    "power": ("≤ 1.3 ×", "≤ 1.3 ×"),
    "gain1": ("≤ 1.3 ×", "≤ 1.3 ×"),
    "switch": ("≤ 4 ×", "≤ 4 ×"),
    "selector": ("≤ 4 ×", "≤ 4 ×"),
    "switch_any_phase": ("≤ 4 ×", "≤ 4 ×"),
    "lf_any_phase": ("≤ 4 ×", "≤ 4 ×"),
}

LABELS = [
    ("digital6_64", "Digital six bands, 64-frame blocks"),
    ("digital6_512", "Digital six bands, 512-frame blocks"),
    ("analog_64", "Analog every band in, 64-frame blocks"),
    ("flat_64", "Digital flat, 64-frame blocks"),
    ("flat_512", "Digital flat, 512-frame blocks"),
    ("cut", "a Low Cut crossfade running, × Digital six bands"),
    ("power", "the Power fade running, ×"),
    ("gain1", "one band's gain gliding, ×"),
    ("gain4", "four gains gliding, ×"),
    ("mode", "the mode fade (both sections run), ×"),
    ("switch", "dearest 64-frame block, switch to Analog, × a steady Analog block"),
    ("selector", "dearest 64-frame block changing an Analog control, ×"),
    ("switch_any_phase", "dearest block of a switch to Analog and back, at all 480 phases of the analyser, ×"),
    ("lf_any_phase", "dearest block of an \"LF Freq\" change, at all 480 phases of the analyser, ×"),
]


def cell(key, value):
    if key in ("switch", "switch_any_phase", "lf_any_phase"):
        worst, base = value
        digits = 1 if key == "switch" else 2
        return f"{worst / base:.{digits}f} × ({worst:,} / {base:,.0f})"
    if key == "selector":
        ratio, name, worst, base = value
        return f"{ratio:.1f} × (\"{name}\", {worst:,} / {base:,.0f})"
    if isinstance(value, float) and value < 10:
        return f"{value:.2f} ×"
    return f"{value:.1f}"


# The steady settings both editions are held to the same cost in.
COMPARED = [
    ("Digital six bands, 64-frame blocks", DIGITAL6, 64),
    ("Digital six bands, 512-frame blocks", DIGITAL6, 512),
    ("Analog every band in, 64-frame blocks", ANALOG_ALL, 64),
    ("Analog every band in, 512-frame blocks", ANALOG_ALL, 512),
]
COMPARE_LIMIT_PERCENT = 2.0


def compare(args, targets):
    """Both editions in the steady settings; True when every pair is within the limit."""
    jobs = [(t, e, i) for t in targets for e in EDITIONS for i in range(len(COMPARED))]

    def count(job):
        target, edition, i = job
        _, settings, block = COMPARED[i]
        return steady(Runner(args.root, target, edition), settings, block, args.seconds)

    with ThreadPoolExecutor(max_workers=min(args.jobs, len(jobs))) as pool:
        figures = dict(zip(jobs, pool.map(count, jobs)))
    print("| instructions per stereo frame, 48 kHz, analyser on | " +
          " | ".join(f"{t} VST 2.4 | {t} LV2 | {t} LV2 − VST" for t in targets) + " |")
    print("|---" * (1 + 3 * len(targets)) + "|")
    within = True
    for i, (label, _, _) in enumerate(COMPARED):
        cells = []
        for t in targets:
            vst, lv2 = figures[(t, "vst", i)], figures[(t, "lv2", i)]
            percent = 100.0 * (lv2 - vst) / vst
            within = within and abs(percent) <= COMPARE_LIMIT_PERCENT
            cells += [f"{vst:.1f}", f"{lv2:.1f}", f"{percent:+.2f} %"]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()
    print(f"Steady figures: {args.seconds} s counted after 1 s, the same noise and settings through each edition's "
          f"driver. Limit: the LV2 edition within {COMPARE_LIMIT_PERCENT:g} % of the VST 2.4 edition: "
          + ("every figure within it." if within else "EXCEEDED."))
    return within


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("root")
    parser.add_argument("--seconds", type=int, default=16, help="counted seconds per steady figure")
    parser.add_argument("--targets", default="x86_64,aarch64,armhf,armhf-d16")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--edition", choices=sorted(EDITIONS), default="vst")
    parser.add_argument("--compare", action="store_true", help="both editions in the steady settings")
    args = parser.parse_args()
    targets = args.targets.split(",")
    if args.compare:
        return 0 if compare(args, targets) else 1
    with ThreadPoolExecutor(max_workers=min(args.jobs, len(targets))) as pool:
        results = dict(zip(targets, pool.map(lambda t: measure(args.root, t, args.seconds, args.edition), targets)))

    edition = ", LV2 edition" if args.edition == "lv2" else ""
    header = f"| instructions per stereo frame{edition}, 48 kHz, analyser on | " + " | ".join(targets)
    header += " | goal aarch64 | goal armhf |"
    print(header)
    print("|---" * (len(targets) + 3) + "|")
    for key, label in LABELS:
        goal = GOALS.get(key, ("report", "report"))
        print(f"| {label} | " + " | ".join(cell(key, results[t][key]) for t in targets) +
              f" | {goal[0]} | {goal[1]} |")
    print()
    print(f"Steady figures: {args.seconds} s counted after 1 s. Transitions: the same settings with the change "
          "repeated before the transition ends. Dearest blocks: the largest block within 100 blocks of the "
          "change against the median block of the steady stretch after it; at all phases: the change made at "
          "each of the 480 phases of the analyser's hop and the curve's interval (sweep.py).")


if __name__ == "__main__":
    sys.exit(main())
