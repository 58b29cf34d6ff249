#!/usr/bin/env python3
"""Where the instructions go: functions of the plug-in and of the libraries it
calls, per stereo frame, counted under qemu.

    profile.py TARGET BLOCK BLOCKS [SETTING ...]     (run from the repository root)

TARGET is x86_64, aarch64 or armhf, built in build/TARGET; the settings are the
driver's (see BlockDriver.cpp), e.g. 2=1 19=1 "23:3". The driver runs BLOCKS and
2 x BLOCKS blocks; the difference leaves the cost of processing without
loading and preparation. PROFILE_EDITION=lv2 profiles the LV2 edition through
its driver (the same settings); the default is the VST 2.4 edition.
"""
import bisect
import collections
import os
import subprocess
import sys
import tempfile

from report import EDITIONS, EMULATORS, RATE

NM = {"x86_64": "nm", "aarch64": "aarch64-linux-gnu-nm", "armhf": "arm-linux-gnueabihf-nm"}
SYSROOT = {"x86_64": "", "aarch64": "/usr/aarch64-linux-gnu", "armhf": "/usr/arm-linux-gnueabihf"}


class Library:
    """A mapped shared library and its functions, by address from its base."""

    def __init__(self, target, path, base):
        self.name = os.path.basename(path)
        self.base = base
        self.functions = []
        file = path if os.path.exists(path) else SYSROOT[target] + path
        for dynamic in ([], ["-D"]):
            out = subprocess.run([NM[target], "-C", "--defined-only", "-S"] + dynamic + [file],
                                 capture_output=True, text=True).stdout
            for line in out.splitlines():
                parts = line.split(maxsplit=3)
                if len(parts) == 4 and parts[2] in "tTwWiI":
                    start = int(parts[0], 16) & ~1  # Thumb functions have bit 0 set
                    self.functions.append((start, start + int(parts[1], 16), parts[3]))
            if self.functions:
                break
        self.functions.sort()
        self.starts = [f[0] for f in self.functions]

    def name_of(self, address):
        offset = address - self.base
        i = bisect.bisect_right(self.starts, offset) - 1
        if i >= 0 and offset < self.functions[i][1]:
            return f"{self.functions[i][2]}  [{self.name}]"
        return f"({self.name}, no symbol)"


def function_totals(target, block, blocks, settings):
    driver, plugin = EDITIONS[os.environ.get("PROFILE_EDITION", "vst")]
    library = f"build/{target}/{plugin}"
    counter = "build/x86_64/bin/qemu-instruction-count.so"
    with tempfile.NamedTemporaryFile(suffix=".profile") as profile:
        command = EMULATORS[target] + ["-plugin", f"{counter},profile={profile.name}",
                                       f"build/{target}/{driver}", library, str(RATE),
                                       str(block), str(blocks)] + settings
        run = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True,
                             env=dict(os.environ, INSTRUCTION_COUNT_MAPS="1"))
        ran = [(int(a, 16), int(n), int(e)) for a, n, e in (line.split() for line in open(profile.name))]

    # Code mappings, and each library's base: its mapping at offset 0. qemu
    # reports an x86_64 guest's code as readable only (r--p), so a readable
    # mapping of a file counts too: only code addresses are looked up.
    bases, ranges = {}, []
    for line in run.stderr.splitlines():
        if not line.startswith("map: "):
            continue
        fields = line[5:].split()
        start, end = (int(v, 16) for v in fields[0].split("-"))
        path = fields[5] if len(fields) > 5 else ""
        if int(fields[2], 16) == 0:
            bases.setdefault(path, start)
        if "x" in fields[1] or ("r" in fields[1] and path.startswith("/")):
            ranges.append((start, end, path))
    libraries = {path: Library(target, path, bases.get(path, start)) for start, end, path in ranges}

    totals = collections.Counter()
    for address, instructions, executions in ran:
        name = "(the driver and the loader)"
        for start, end, path in ranges:
            if start <= address < end:
                name = libraries[path].name_of(address)
                break
        totals[name] += instructions * executions
    return totals


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    target, block, blocks = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    totals = function_totals(target, block, 2 * blocks, sys.argv[4:])
    totals.subtract(function_totals(target, block, blocks, sys.argv[4:]))
    frames = block * blocks
    print(f"{sum(totals.values()) / frames:.1f} instructions per stereo frame in all")
    for name, count in totals.most_common(int(os.environ.get("PROFILE_ROWS", "45"))):
        print(f"{count / frames:8.2f}  {name}")


if __name__ == "__main__":
    main()
