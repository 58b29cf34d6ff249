#!/usr/bin/env python3
"""The table of scripts/path-counts.sh, from gcov's JSON for the Digital section.

Calls per path and chain length come from the instantiations of
sectionpaths::ran<Path, Length>() (tests/dsp/digital/SectionPathCounts.h),
the section's own functions from their gcov counts. Exit status 1 when a path
the target takes runs fewer calls than the floor, a chain length in its range
never runs, or a call falls outside the ranges (Length -1).
"""
import argparse
import json
import re
import sys

# (path, kernel entry point, wrapper tag) in the order the section meets them.
PATHS = [
    ("chain over the channels", "runBiquadChainOnChannels", "ChainOnChannels"),
    ("ramp chunk in the channels", "runBiquadChunkWithRamps", "ChunkWithRamps"),
    ("Low Cut fade alone: chain after the cut", "runCutFadeToChannels", "ChainToChannels"),
    ("chunk through the double buffer: fixed runs", "runBiquadChain (slots)", "BufferChain"),
    ("chunk through the double buffer: ramping band", "runRampingSection", "RampingSection"),
    ("crossfading cut: old and new cascades", "runBiquadChain (array)", "CascadeChain"),
]
# The section's functions on those paths (matched with or without a namespace).
SECTION_FUNCTIONS = ["process", "filterRun", "filterChunk", "filterRampChunk", "filterLowCutFadeChunk",
                     "runCrossfadingCut"]

RAN = re.compile(r"sectionpaths::ran<sectionpaths::(\w+), (-?\d+)>\(\)")
MEMBER = re.compile(r"(?:^|[\s:])(?:DigitalSection::)?(\w+)\(")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", required=True)
    parser.add_argument("--tests", required=True)
    parser.add_argument("--floor", type=int, required=True)
    parser.add_argument("--seconds", type=int, default=0)
    parser.add_argument("json")
    args = parser.parse_args()

    with open(args.json) as f:
        data = json.load(f)
    runs = {}  # tag -> {length: calls}
    section = {}
    for entry in data["files"]:
        for function in entry["functions"]:
            name = function["demangled_name"]
            calls = function["execution_count"]
            found = RAN.search(name)
            if found:
                tag, length = found.group(1), int(found.group(2))
                runs.setdefault(tag, {})[length] = runs.get(tag, {}).get(length, 0) + calls
                continue
            if entry["file"].endswith("DigitalSection.cpp"):
                for wanted in SECTION_FUNCTIONS:
                    if re.search(r"(^|::)%s\([^()]*\)( const)?$" % wanted, name):
                        section[wanted] = section.get(wanted, 0) + calls

    faults = []
    print(f"Digital section paths on {args.target}: {args.tests}, "
          f"counted by gcov ({args.seconds} s to build, run and read)")
    print()
    print(f"{'path':48} {'entry point':27} {'calls':>9}  calls by chain length")
    for path, entry, tag in PATHS:
        counts = runs.get(tag)
        if counts is None:
            faults.append(f"{entry}: no counts (is the wrapper still in SectionPathCounts.h?)")
            print(f"{path:48} {entry:27} {'?':>9}")
            continue
        outside = counts.pop(-1, 0)
        total = sum(counts.values()) + outside
        if not counts:
            note = "not taken on this target"
            if outside:
                faults.append(f"{entry}: {outside} calls on a path this target does not take")
                note += f", yet {outside} calls"
            print(f"{path:48} {entry:27} {total:>9}  ({note})")
            continue
        lengths = "  ".join(f"{n}:{counts[n]}" for n in sorted(counts))
        print(f"{path:48} {entry:27} {total:>9}  {lengths}")
        if total < args.floor:
            faults.append(f"{entry}: {total} calls, below the floor of {args.floor}")
        never = [n for n in sorted(counts) if counts[n] == 0]
        if never:
            faults.append(f"{entry}: never run at chain length {', '.join(map(str, never))}")
        if outside:
            faults.append(f"{entry}: {outside} calls at a chain length outside {min(counts)}..{max(counts)}")
    print()
    print("section functions: " + ", ".join(
        f"{name} {section[name]}" if name in section else f"{name} ?" for name in SECTION_FUNCTIONS))
    for fault in faults:
        print("FAULT: " + fault)
    print("paths: " + ("FAILED" if faults else "every path at or above the floor, every chain length run"))
    print()
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
