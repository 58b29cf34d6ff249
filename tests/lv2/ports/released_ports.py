#!/usr/bin/env python3
"""released_ports.py PLUGIN_TTL RELEASED_PORTS [--print]

LV2 hosts connect ports by index and save them by symbol, and the port set is
frozen per plug-in URI: after a release a port may only be appended. This
reads the port set of PLUGIN_TTL (through serdi, so the file is read as a host
reads it) and compares it with the released set kept in RELEASED_PORTS, one
line per port: index, symbol, direction, type.

Exit status 0 when every released port is still there with the same index,
symbol, direction and type (ports after the released ones are additions and
pass); 1 with one line per fault otherwise. --print writes the current set in
the fixture's format instead.
"""
import re
import subprocess
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
RDF_TYPE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
TERM = r'(<[^>]*>|_:\S+|"(?:[^"\\]|\\.)*"(?:\^\^<[^>]*>|@[A-Za-z-]+)?)'
TRIPLE = re.compile(r"^\s*" + TERM + r"\s+" + TERM + r"\s+" + TERM + r"\s*\.\s*$")


def value(term):
    if term.startswith("<"):
        return term[1:-1]
    if term.startswith('"'):
        return re.match(r'"((?:[^"\\]|\\.)*)"', term).group(1)
    return term


def triples(ttl_path):
    result = subprocess.run(["serdi", "-i", "turtle", "-o", "ntriples", ttl_path],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("serdi could not read %s:\n%s" % (ttl_path, result.stderr))
    for line in result.stdout.splitlines():
        if line.strip():
            match = TRIPLE.match(line)
            if not match:
                raise SystemExit("unexpected N-Triples line: " + line)
            yield tuple(value(t) for t in match.groups())


def port_set(ttl_path):
    """[(index, symbol, direction, type)] of every lv2:port, sorted by index."""
    facts = {}
    ports = []
    for subject, predicate, obj in triples(ttl_path):
        facts.setdefault(subject, {}).setdefault(predicate, []).append(obj)
        if predicate == LV2 + "port":
            ports.append(obj)
    result = []
    for port in ports:
        node = facts.get(port, {})
        types = [t[len(LV2):] for t in node.get(RDF_TYPE, []) if t.startswith(LV2)]
        directions = sorted(t[:-len("Port")].lower() for t in types if t in ("InputPort", "OutputPort"))
        kinds = sorted(t[:-len("Port")].lower() for t in types if t not in ("InputPort", "OutputPort"))
        index = node.get(LV2 + "index", ["?"])
        symbol = node.get(LV2 + "symbol", ["?"])
        result.append((int(index[0]) if index[0].lstrip("-").isdigit() else -1, symbol[0],
                       "/".join(directions) or "?", "/".join(kinds) or "?"))
    return sorted(result)


def read_released(path):
    released = []
    with open(path, encoding="utf-8") as lines:
        for number, line in enumerate(lines, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split()
            if len(fields) != 4 or not fields[0].isdigit():
                raise SystemExit("%s:%d: expected: index symbol direction type" % (path, number))
            released.append((int(fields[0]), fields[1], fields[2], fields[3]))
    return released


def faults(released, current):
    """One line per change to the released ports; additions are no fault."""
    found = []
    by_index = {}
    for port in current:
        if port[0] in by_index:
            found.append("port index %d is used twice (%s, %s)" % (port[0], by_index[port[0]][1], port[1]))
        by_index[port[0]] = port
    symbols = [port[1] for port in current]
    for symbol in sorted(set(s for s in symbols if symbols.count(s) > 1)):
        found.append("symbol %s is used twice" % symbol)
    if sorted(by_index) != list(range(len(by_index))):
        found.append("the port indices are not 0 to %d without gaps" % (len(by_index) - 1))
    for index, symbol, direction, kind in released:
        port = by_index.get(index)
        if port is None:
            found.append("released port %d (%s) is gone" % (index, symbol))
            continue
        if port[1] != symbol:
            found.append("port %d was released as %s and is now %s" % (index, symbol, port[1]))
        if (port[2], port[3]) != (direction, kind):
            found.append("port %d (%s) was released as %s %s and is now %s %s"
                         % (index, symbol, direction, kind, port[2], port[3]))
    return found


def main(argv):
    if len(argv) != 3 and not (len(argv) == 4 and argv[3] == "--print"):
        raise SystemExit(__doc__)
    current = port_set(argv[1])
    if len(argv) == 4:
        for port in current:
            print("%d %s %s %s" % port)
        return 0
    released = read_released(argv[2])
    problems = faults(released, current)
    for problem in problems:
        print("released ports: " + problem)
    if problems:
        print("The port set of a released URI may only grow at its end: undo the change, or append the port.")
        return 1
    added = current[len(released):]
    print("released ports: all %d unchanged%s" % (len(released), "; added: " + ", ".join(
        "%d %s" % (p[0], p[1]) for p in added) if added else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
