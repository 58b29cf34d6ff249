#!/usr/bin/env python3
"""port_rules_selftest.py PLUGIN_TTL: port_rules.py passes the bundle's file
and fails each copy of it broken in one way, with that fault's message."""
import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "port_rules.py")

# name, text to replace (its first occurrence), replacement, expected message
CASES = [
    ("default outside its range", "lv2:default 75.0", "lv2:default 10.0", "port d_ls_freq: default 10.0 outside"),
    ("a list entry lost", ' , [\n            rdfs:label "Infinite" ;\n            rdf:value 1\n        ]', "",
     "port acqtime: a list needs"),
    ("a required feature", "lv2:optionalFeature lv2:hardRTCapable",
     "lv2:optionalFeature lv2:hardRTCapable ;\n    lv2:requiredFeature <http://lv2plug.in/ns/ext/urid#map>",
     "the plug-in requires"),
    ("another optional feature", "lv2:optionalFeature lv2:hardRTCapable",
     "lv2:optionalFeature lv2:hardRTCapable , lv2:isLive", "expected lv2:hardRTCapable only"),
    ("Power without its designation", "        lv2:designation lv2:enabled ;\n", "", "port power: the host's bypass"),
    ("Clear not a trigger", "lv2:toggled , pprops:trigger", "lv2:toggled", "port clear: a toggled trigger"),
    ("a frequency not logarithmic", "units:unit units:hz ;\n        lv2:portProperty pprops:logarithmic",
     "units:unit units:hz", "a frequency is logarithmic"),
    ("a curve point shown", "units:unit units:db ;\n        lv2:portProperty pprops:notOnGUI", "units:unit units:db",
     "port curve0: a dB output, notOnGUI"),
    ("line hidden", 'lv2:symbol "line" ;', 'lv2:symbol "line" ;\n        lv2:portProperty pprops:notOnGUI ;',
     "port line: a dB output shown by generic hosts"),
    ("an audio port out of its group", "        pg:group <https://norrveld.example/plugins/veltra-lumora#in> ;\n", "",
     "port in_l: not in a stereo group"),
    ("a latency port", 'lv2:symbol "rms" ;', 'lv2:symbol "rms" ;\n        lv2:designation lv2:latency ;',
     "port rms: a latency port"),
]


def main(argv):
    original = open(argv[1], encoding="utf-8").read()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, old, new, expected in [("unchanged", "", "", None)] + CASES:
            if old and old not in original:
                print("WRONG: %s: the fixture text is not in %s" % (name, argv[1]))
                failures += 1
                continue
            path = os.path.join(folder, "plugin.ttl")
            with open(path, "w", encoding="utf-8") as out:
                out.write(original.replace(old, new, 1) if old else original)
            run = subprocess.run([sys.executable, CHECK, path], capture_output=True, text=True)
            output = run.stdout + run.stderr
            ok = run.returncode == 0 if expected is None else run.returncode == 1 and expected in output
            print("%s: %s (%s)" % ("ok" if ok else "WRONG", name, "passes" if run.returncode == 0 else "fails"))
            if not ok:
                print("  expected %s, got:\n  %s" % (repr(expected) if expected else "a pass",
                                                    output.replace("\n", "\n  ")))
                failures += 1
    print("port rules self-test: %d cases, %d wrong" % (len(CASES) + 1, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
