#!/usr/bin/env python3
"""Does what docs/architecture.md says to do when adding a parameter or a
Digital band, in a scratch copy of the edited headers, and compiles the
translation units that the facts table and the band table feed (registration,
texts, the two readers, the engine, the Digital section). The documented
edits must build; the edits the page warns against must fail with the
message that explains them.

    add_parameter_fixture.py SOURCE_ROOT WORK_DIR CXX [compiler flags ...]

The scratch tree holds only the edited headers; it comes first on the include
path, so every include spelled from the root ("engine/ControlFacts.h") finds
the edited copy and everything else the source tree's file.
"""
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

FACTS = "engine/ControlFacts.h"
BANDS = "dsp/digital/DigitalBands.h"
KERNEL = "dsp/digital/StereoBiquadKernel.h"

UNITS = [
    "engine/EqualizerParameters.cpp",
    "engine/DisplayTexts.cpp",
    "engine/DigitalSnapshotReader.cpp",
    "engine/AnalogSettingsReader.cpp",
    "engine/VeltraEQ.cpp",
    "dsp/digital/DigitalSection.cpp",
]

FIFTH_BAND = ('    {BandType::Peak, {500.0, 5000.0}, 1000.0, true, "d_x_in", "d_x_freq", "d_x_gain", '
              '"Extra In", "Extra Freq", "Extra Gain"},\n')

# (what, [(file, anchor line, "before" or "after", new line)], None to build or the message it fails with)
CASES = [
    ("a Digital control before the High Cut's rows",
     [(FACTS, "facts::digitalCut(DigitalCut::High, 0),", "before",
       '    facts::toggle("d_fixture_in", "Fixture In", false, Section::Digital),\n')], None),
    ("an Analog control among the Analog rows, before LP In",
     [(FACTS, 'facts::toggle("a_lp_in"', "before",
       '    facts::toggle("a_fixture_in", "Fixture In", false, Section::Analog),\n')], None),
    ("an engine-wide control right before Power",
     [(FACTS, 'facts::toggle("power"', "before",
       '    facts::toggle("fixture", "Fixture", false, Section::Engine),\n')], None),
    ("an output right before Power",
     [(FACTS, 'facts::toggle("power"', "before", '    facts::level("fixture", "Fixture"),\n')], None),
    ("a section control after High Cut",
     [(FACTS, "facts::digitalCut(DigitalCut::High, 1),", "after",
       '    facts::toggle("d_fixture_in", "Fixture In", false, Section::Digital),\n')],
     "sectionControlsEndAtHighCut"),
    ("a control after Power",
     [(FACTS, 'facts::toggle("power"', "after", '    facts::toggle("fixture", "Fixture", false, Section::Engine),\n')],
     "kPower + 1 == kCount"),
    ("a fifth band, with the kernel's channel chain raised to 13",
     [(BANDS, '{BandType::HighShelf,', "after", FIFTH_BAND),
      (KERNEL, "inline constexpr int kMaxChannelChain = 12;", "replace",
       "inline constexpr int kMaxChannelChain = 13;\n")], None),
    ("a fifth band alone",
     [(BANDS, '{BandType::HighShelf,', "after", FIFTH_BAND)], "outgrows the kernel's channel chain"),
]


def apply(source, scratch, edits):
    for path, anchor, where, text in edits:
        target = os.path.join(scratch, path)
        if not os.path.exists(target):
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copyfile(os.path.join(source, path), target)
        lines = open(target).read().splitlines(keepends=True)
        hits = [i for i, line in enumerate(lines) if anchor in line]
        if len(hits) != 1:
            raise RuntimeError(f"{path}: the anchor {anchor!r} is on {len(hits)} lines, not one")
        i = hits[0]
        if where == "before":
            lines.insert(i, text)
        elif where == "after":
            lines.insert(i + 1, text)
        else:
            lines[i] = text
        open(target, "w").write("".join(lines))


def compile_units(source, scratch, compiler):
    def one(unit):
        command = compiler + ["-fsyntax-only", f"-I{scratch}", f"-I{source}", os.path.join(source, unit)]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return unit, result.returncode, result.stdout
    with ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(one, UNITS))


def main():
    source, work, compiler = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = 0
    for number, (what, edits, message) in enumerate(CASES):
        scratch = os.path.join(work, f"case{number}")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        apply(source, scratch, edits)
        results = compile_units(source, scratch, compiler)
        failed = [(unit, output) for unit, code, output in results if code != 0]
        if message is None:
            ok = not failed
            verdict = "builds" if ok else "does not build: " + ", ".join(unit for unit, _ in failed)
        else:
            ok = bool(failed) and all(message in output for _, output in failed)
            verdict = (f"fails with {message!r}" if ok else
                       "builds" if not failed else f"fails, but not (only) with {message!r}")
        print(f"{'ok  ' if ok else 'FAIL'} {what}: {verdict}")
        if not ok:
            failures += 1
            for unit, output in failed:
                print(f"--- {unit}\n{output[:4000]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
