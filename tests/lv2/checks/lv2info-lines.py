#!/usr/bin/env python3
"""What lv2info shows of a plug-in, as sorted lines that can be compared.

    lv2info-lines.py actual < LV2INFO_OUTPUT
    lv2info-lines.py expected BUNDLE_DIR URI

lv2info lists a port's types, properties and scale points in an order that
varies between runs, so both forms are one line per shown value, keyed by its
port ("Port 5 Properties: ...#integer"), and sorted. "expected" derives the
lines from the bundle's Turtle files themselves (through serdi's N-Triples,
not through lilv), so the comparison cannot drift from the generated
description. Paths (Bundle, Binary, Data URIs) are left out.
"""
import re
import struct
import subprocess
import sys
from pathlib import Path

PLUGIN_KEYS = {"Name", "Class", "Author", "Author Email", "Author Homepage", "Has latency", "Optional Features",
               "Required Features", "Extension Data", "Presets"}

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
DOAP = "http://usefulinc.com/ns/doap#"
FOAF = "http://xmlns.com/foaf/0.1/"
PG = "http://lv2plug.in/ns/ext/port-groups#"
PSET = "http://lv2plug.in/ns/ext/presets#"


def actual(text):
    lines = []
    port = None
    key = None
    for raw in text.splitlines()[1:]:  # the first line is the URI
        if not raw.strip():
            continue
        m = re.match(r"^\tPort (\d+):$", raw)
        if m:
            port, key = int(m.group(1)), None
            continue
        depth = len(raw) - len(raw.lstrip("\t"))
        body = raw.strip("\t")
        if port is not None and depth == 3 and key == "Scale Points":
            lines.append(f"Port {port} Scale Point: {body}")
            continue
        m = re.match(r"^([A-Z][A-Za-z ]*):\s*(.*)$", body)
        if m:
            key, value = m.group(1), m.group(2).strip()
        else:
            value = body.strip()
        if port is None:
            if key in PLUGIN_KEYS and value:
                lines.append(f"{key}: {value}")
        elif key != "Scale Points" and value:
            lines.append(f"Port {port} {key}: {value}")
    return sorted(lines)


TERM = re.compile(r'\s*(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[A-Za-z-]+)?)')


def unescape(literal):
    body = literal[1:literal.rindex('"')]
    return re.sub(r'\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] in "uU"
                  else {"n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)), body)


def triples(paths):
    graph = []
    for number, path in enumerate(paths):
        nt = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", str(path)],
                            check=True, capture_output=True, text=True).stdout
        for line in nt.splitlines():
            terms, rest = [], line
            while len(terms) < 3:
                m = TERM.match(rest)
                if not m:
                    break
                term = m.group(1)
                # Blank node labels are per file: keep two files' apart.
                terms.append(f"_:f{number}{term[2:]}" if term.startswith("_:") else term)
                rest = rest[m.end():]
            if len(terms) == 3:
                graph.append(tuple(terms))
    return list(dict.fromkeys(graph))  # a graph is a set: one statement in two files is one


def f32(lexical):
    return "%f" % struct.unpack("f", struct.pack("f", float(lexical)))[0]


def expected(bundle, uri):
    graph = triples(sorted(Path(bundle).glob("*.ttl")))
    core = triples([Path("/usr/lib/lv2/core.lv2/lv2core.ttl")])

    def objects(s, p, g=graph):
        return [o for (s2, p2, o) in g if s2 == s and p2 == p]

    def one(s, p):
        found = objects(s, p)
        return found[0] if found else None

    def text(term):
        return unescape(term) if term.startswith('"') else term.strip("<>")

    me = f"<{uri}>"
    lines = []
    for name in objects(me, f"<{DOAP}name>"):
        lines.append(f"Name: {text(name)}")
    classes = [t for t in objects(me, f"<{RDF}type>") if t != f"<{LV2}Plugin>"]
    labels = [text(l) for t in classes for l in objects(t, f"<{RDFS}label>", core)]
    lines.append(f"Class: {labels[0] if labels else 'Plugin'}")
    for maintainer in objects(me, f"<{DOAP}maintainer>"):
        for key, predicate in (("Author", "name"), ("Author Email", "mbox"), ("Author Homepage", "homepage")):
            for value in objects(maintainer, f"<{FOAF}{predicate}>"):
                lines.append(f"{key}: {text(value)}")
    has_latency = any(objects(p, f"<{LV2}designation>") == [f"<{LV2}latency>"] or
                      f"<{LV2}reportsLatency>" in objects(p, f"<{LV2}portProperty>")
                      for p in objects(me, f"<{LV2}port>"))
    lines.append(f"Has latency: {'yes' if has_latency else 'no'}")
    for key, predicate in (("Optional Features", "optionalFeature"), ("Required Features", "requiredFeature"),
                           ("Extension Data", "extensionData")):
        for feature in objects(me, f"<{LV2}{predicate}>"):
            lines.append(f"{key}: {text(feature)}")
    for preset in {s for (s, p, o) in graph if p == f"<{LV2}appliesTo>" and o == me}:
        if f"<{PSET}Preset>" in objects(preset, f"<{RDF}type>"):
            for label in objects(preset, f"<{RDFS}label>"):
                lines.append(f"Presets: {text(label)}")
    for port in objects(me, f"<{LV2}port>"):
        index = int(text(one(port, f"<{LV2}index>")))
        tag = f"Port {index}"
        for t in objects(port, f"<{RDF}type>"):
            lines.append(f"{tag} Type: {text(t)}")
        for key, predicate in (("Symbol", f"{LV2}symbol"), ("Name", f"{LV2}name"), ("Group", f"{PG}group"),
                               ("Designation", f"{LV2}designation")):
            for value in objects(port, f"<{predicate}>"):
                lines.append(f"{tag} {key}: {text(value)}")
        for key, predicate in (("Minimum", "minimum"), ("Maximum", "maximum"), ("Default", "default")):
            value = one(port, f"<{LV2}{predicate}>")
            if value is not None:
                lines.append(f"{tag} {key}: {f32(text(value))}")
        for prop in objects(port, f"<{LV2}portProperty>"):
            lines.append(f"{tag} Properties: {text(prop)}")
        for point in objects(port, f"<{LV2}scalePoint>"):
            value = text(one(point, f"<{RDF}value>"))
            label = text(one(point, f"<{RDFS}label>"))
            lines.append(f'{tag} Scale Point: {value} = "{label}"')
    return sorted(lines)


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "actual":
        out = actual(sys.stdin.read())
    elif len(sys.argv) == 4 and sys.argv[1] == "expected":
        out = expected(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
    print("\n".join(out))


if __name__ == "__main__":
    main()
