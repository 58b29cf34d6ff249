#!/usr/bin/env python3
"""The released-ports check on a tiny plug-in: an appended port passes; a
removed, reordered, renamed, retyped or doubled port fails, each with its own
message. Runs released_ports.py as CTest does, on Turtle files written here."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "released_ports.py")

RELEASED = "0 in input audio\n1 out output audio\n2 gain input control\n3 level output control\n"
PORTS = [("AudioPort", "InputPort", "in"), ("AudioPort", "OutputPort", "out"),
         ("ControlPort", "InputPort", "gain"), ("ControlPort", "OutputPort", "level")]


def plugin(ports):
    text = ["@prefix lv2: <http://lv2plug.in/ns/lv2core#> .",
            "<urn:test:plugin> a lv2:Plugin ; lv2:port"]
    text.append(" , ".join('[ a lv2:%s , lv2:%s ; lv2:index %d ; lv2:symbol "%s" ]' % (kind, direction, index, symbol)
                           for index, (kind, direction, symbol) in ports) + " .")
    return "\n".join(text) + "\n"


def numbered(ports):
    return list(enumerate(ports))


CASES = [
    # name, ports as (index, (type, direction, symbol)), passes, expected text in the output
    ("unchanged", numbered(PORTS), True, "all 4 unchanged"),
    ("one port appended", numbered(PORTS + [("ControlPort", "InputPort", "trim")]), True, "added: 4 trim"),
    ("last port removed", numbered(PORTS[:3]), False, "released port 3 (level) is gone"),
    ("two ports swapped", numbered([PORTS[0], PORTS[1], PORTS[3], PORTS[2]]), False,
     "port 2 was released as gain and is now level"),
    ("port inserted in the middle", numbered(PORTS[:2] + [("ControlPort", "InputPort", "trim")] + PORTS[2:]), False,
     "port 2 was released as gain and is now trim"),
    ("port renamed", numbered(PORTS[:2] + [("ControlPort", "InputPort", "volume"), PORTS[3]]), False,
     "port 2 was released as gain and is now volume"),
    ("port retyped", numbered(PORTS[:2] + [("CVPort", "InputPort", "gain"), PORTS[3]]), False,
     "port 2 (gain) was released as input control and is now input cv"),
    ("direction changed", numbered(PORTS[:3] + [("ControlPort", "InputPort", "level")]), False,
     "port 3 (level) was released as output control and is now input control"),
    ("index used twice", numbered(PORTS) + [(3, ("ControlPort", "InputPort", "trim"))], False,
     "port index 3 is used twice"),
]


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        released = os.path.join(folder, "released.txt")
        with open(released, "w") as out:
            out.write(RELEASED)
        for name, ports, passes, expected in CASES:
            ttl = os.path.join(folder, "plugin.ttl")
            with open(ttl, "w") as out:
                out.write(plugin(ports))
            run = subprocess.run([sys.executable, CHECK, ttl, released], capture_output=True, text=True)
            output = run.stdout + run.stderr
            ok = (run.returncode == 0) == passes and expected in output
            print("%s: %s (%s)" % ("ok" if ok else "WRONG", name, "passes" if run.returncode == 0 else "fails"))
            if not ok:
                print("  expected %s with %r, got status %d:\n  %s"
                      % ("a pass" if passes else "a failure", expected, run.returncode, output.replace("\n", "\n  ")))
                failures += 1
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
