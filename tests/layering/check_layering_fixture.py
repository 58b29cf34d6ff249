#!/usr/bin/env python3
"""The layering check on tiny trees: it passes the arrows a map declares and
catches each way a file can reach past them. Runs check_layering.py as CTest
does and reads its exit status and report."""
import os
import re
import subprocess
import sys
import tempfile
import unittest

SUMMARY = re.compile(r"^\d+ rooms, \d+ files, ")
CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check_layering.py")

# low <- high; "leaf" is a room of one file inside low's folder, linked by low only.
ROOMS = "low\tlow/\tleaf\nhigh\thigh/\tlow\nleaf\tlow/Leaf.h\t\n"
CLEAN = {
    "low/Leaf.h": "#pragma once\n#include <cstdint>\n",
    "low/Low.h": '#pragma once\n#include "low/Leaf.h"\n#include "Sibling.h"\n',
    "low/Sibling.h": "#pragma once\n",
    "high/High.cpp": '#include "low/Low.h"\n#include "high/High.h"\n#include "Generated.h"\n',
    "high/High.h": "#pragma once\n#include <vector>\n",
    "tests/Helper.h": "#pragma once\n",
    "fa/A.h": '#pragma once\n#include "low/Low.h"\n',
    "fb/B.h": '#pragma once\n#include "low/Low.h"\n',
}

# Two format boundaries over the same core: fa and fb each link low.
FORMAT_ROOMS = ROOMS + "fa\tfa/\tlow\nfb\tfb/\tlow\n"
FORMATS = ["--format", "a=fa", "--format", "b=fb"]

CASES = [
    # name, files added to CLEAN, room map, faults expected in the report
    ("arrows as declared", {}, ROOMS, []),
    ("back-arrow", {"low/Low.h": '#pragma once\n\n#include "high/High.h"\n'}, ROOMS,
     ["low/Low.h:3: includes high/High.h from room high, which low does not link"]),
    ("spelled relative to the including file", {"low/Low.h": '#include "../high/High.h"\n'}, ROOMS,
     ["low/Low.h:1: includes high/High.h from room high"]),
    ("a single-file room the includer does not link", {"high/High.h": '#include "low/Leaf.h"\n'}, ROOMS,
     ["high/High.h:1: includes low/Leaf.h from room leaf, which high does not link"]),
    ("reaching outside the product", {"high/High.h": "#include <tests/Helper.h>\n"}, ROOMS,
     ["high/High.h:1: includes tests/Helper.h, which belongs to no room"]),
    ("arrows in a cycle", {}, ROOMS.replace("low\tlow/\tleaf", "low\tlow/\tleaf high"),
     ["the arrows form a cycle: high -> low -> high"]),
    ("a room naming a path that is gone", {}, ROOMS + "gone\tgone/\t\n",
     ["room gone names gone/, which is not in the tree"]),
    ("two boundaries over one core", {}, FORMAT_ROOMS, [], FORMATS),
    ("the core reaching a boundary, directly and through another room",
     {"low/Low.h": '#pragma once\n#include "fa/A.h"\n', "fa/A.h": "#pragma once\n"},
     FORMAT_ROOMS.replace("low\tlow/\tleaf", "low\tlow/\tleaf fa").replace("fa\tfa/\tlow", "fa\tfa/\t"),
     ["room low reaches fa, a room of format a: the core knows no plug-in format",
      "room high reaches fa, a room of format a",
      "room fb of format b reaches fa of format a"], FORMATS),
    ("one boundary reaching the other", {"fb/B.h": '#include "fa/A.h"\n'},
     FORMAT_ROOMS.replace("fb\tfb/\tlow", "fb\tfb/\tlow fa"),
     ["room fb of format b reaches fa of format a: the boundaries never include each other"], FORMATS),
    ("a format naming no room", {}, FORMAT_ROOMS, ["format b names gone, which is not a room"],
     ["--format", "a=fa", "--format", "b=fb,gone"]),
]


class LayeringCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, changes, rooms, expected, *options in CASES:
            arguments = options[0] if options else []
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path, text in {**CLEAN, **changes}.items():
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                    with open(os.path.join(root, path), "w") as out:
                        out.write(text)
                with open(os.path.join(root, "rooms.txt"), "w") as out:
                    out.write(rooms)
                run = subprocess.run([sys.executable, CHECKER, root, os.path.join(root, "rooms.txt")] + arguments,
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode, 1 if expected else 0, run.stdout + run.stderr)
                for fault in expected:
                    self.assertIn(fault, run.stdout)
                faults = [line for line in run.stdout.splitlines() if not SUMMARY.match(line)]
                self.assertEqual(len(faults), len(expected), run.stdout)


if __name__ == "__main__":
    unittest.main()
