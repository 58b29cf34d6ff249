#!/usr/bin/env python3
"""The symbol check on small objects with the faults it must catch.

    check_symbols_fixture.py NM OBJECTS_LIST

OBJECTS_LIST names one fixture object per line as "case path"
(tests/namespace/fixture/<case>.cpp compiled by this target's compiler).
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
nm, listing = sys.argv[1], sys.argv[2]
with open(listing, encoding="utf-8") as f:
    objects = dict(line.split(None, 1) for line in f.read().splitlines() if line.strip())

# case: (expected status, texts the report must hold, texts it must not)
CASES = {
    "InNamespace": (0, ["ok:"], ["outside"]),
    "GlobalFunction": (1, ["outside(int)"], ["veltra::inside"]),
    "GlobalVariable": (1, ["kStepNames"], ["stepName"]),
    "GlobalClass": (1, ["vtable for Recorder", "Recorder::count() const"], []),
    "StrayCFunction": (1, ["stray_helper"], []),
}

failed = 0
for case, (status, present, absent) in CASES.items():
    out = subprocess.run([sys.executable, os.path.join(here, "check_symbols.py"), "--nm", nm,
                          "--entry", "fixture_entry", objects[case].strip()],
                         capture_output=True, text=True)
    report = out.stdout + out.stderr
    problems = []
    if out.returncode != status:
        problems.append(f"status {out.returncode}, expected {status}")
    problems += [f"report lacks {text!r}" for text in present if text not in report]
    problems += [f"report names {text!r}" for text in absent if text in report]
    if problems:
        failed += 1
        print(f"FAIL {case}: {'; '.join(problems)}\n{report}")
    else:
        print(f"ok {case}")
sys.exit(1 if failed else 0)
