#!/usr/bin/env python3
"""port_rules.py PLUGIN_TTL: the rules the plug-in's ports keep, read from the
generated Turtle through serdi (independently of the generator's code):

- no required feature, lv2:hardRTCapable the only optional one, no latency port;
- the four audio ports in the two stereo groups, left and right;
- every control input has a default inside its range; a list is integer and
  enumeration with one scale point per position 0..n-1 and its range 0..n-1;
  a switch is toggled over 0..1; a frequency is Hz and logarithmic;
- "power" is the host's bypass (lv2:enabled), "clear" a toggled trigger;
- the curve points are dB outputs hidden from generic displays, line and rms
  are dB outputs, curve_count an integer output.

Exit status 0 when every rule holds, 1 with one line per fault.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from released_ports import LV2, RDF_TYPE, triples  # noqa: E402

PPROPS = "http://lv2plug.in/ns/ext/port-props#"
PG = "http://lv2plug.in/ns/ext/port-groups#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
RDF_VALUE = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value"


def check(path):
    graph = {}
    for s, p, o in triples(path):
        graph.setdefault(s, {}).setdefault(p, []).append(o)
    plugins = [s for s, props in graph.items() if LV2 + "Plugin" in props.get(RDF_TYPE, [])]
    if len(plugins) != 1:
        return ["expected one plug-in, found %d" % len(plugins)]
    plugin = graph[plugins[0]]
    faults = []
    if plugin.get(LV2 + "requiredFeature"):
        faults.append("the plug-in requires %s" % plugin[LV2 + "requiredFeature"])
    if plugin.get(LV2 + "optionalFeature") != [LV2 + "hardRTCapable"]:
        faults.append("optional features %s, expected lv2:hardRTCapable only" % plugin.get(LV2 + "optionalFeature"))

    ports = {}
    for node in plugin.get(LV2 + "port", []):
        props = graph.get(node, {})
        ports[props.get(LV2 + "symbol", ["?"])[0]] = props

    def has(props, predicate, value):
        return value in props.get(predicate, [])

    def number(props, predicate):
        values = props.get(predicate)
        return float(values[0]) if values else None

    for symbol, props in sorted(ports.items()):
        where = "port %s: " % symbol
        types = props.get(RDF_TYPE, [])
        properties = props.get(LV2 + "portProperty", [])
        if has(props, LV2 + "designation", LV2 + "latency") or LV2 + "reportsLatency" in properties:
            faults.append(where + "a latency port")
        if LV2 + "AudioPort" in types:
            side = props.get(LV2 + "designation", [])
            group = props.get(PG + "group", [])
            if len(group) != 1 or PG + "StereoGroup" not in graph.get(group[0], {}).get(RDF_TYPE, []):
                faults.append(where + "not in a stereo group")
            if side not in ([PG + "left"], [PG + "right"]):
                faults.append(where + "neither left nor right")
            continue
        low, high, default = (number(props, LV2 + p) for p in ("minimum", "maximum", "default"))
        if LV2 + "InputPort" in types:
            if None in (low, high, default) or not low <= default <= high:
                faults.append(where + "default %s outside %s to %s" % (default, low, high))
        if LV2 + "enumeration" in properties:
            values = sorted(int(float(graph.get(p, {}).get(RDF_VALUE, ["nan"])[0]))
                            for p in props.get(LV2 + "scalePoint", []))
            labelled = all(graph.get(p, {}).get("http://www.w3.org/2000/01/rdf-schema#label")
                           for p in props.get(LV2 + "scalePoint", []))
            if LV2 + "integer" not in properties or values != list(range(len(values))) or not labelled \
                    or (low, high) != (0, len(values) - 1):
                faults.append(where + "a list needs lv2:integer, labelled scale points 0..n-1 and the range 0..n-1")
        if LV2 + "toggled" in properties and (low, high) != (0, 1):
            faults.append(where + "a switch ranges over 0..1")
        if has(props, UNITS + "unit", UNITS + "hz") and PPROPS + "logarithmic" not in properties:
            faults.append(where + "a frequency is logarithmic")

    def expect(symbol, rule, holds):
        if symbol not in ports:
            faults.append("no port %s" % symbol)
        elif not holds(ports[symbol]):
            faults.append("port %s: %s" % (symbol, rule))

    def output_db(props):
        return LV2 + "OutputPort" in props.get(RDF_TYPE, []) and has(props, UNITS + "unit", UNITS + "db")

    expect("power", "the host's bypass: lv2:designation lv2:enabled, toggled",
           lambda p: has(p, LV2 + "designation", LV2 + "enabled") and has(p, LV2 + "portProperty", LV2 + "toggled"))
    expect("clear", "a toggled trigger", lambda p: has(p, LV2 + "portProperty", PPROPS + "trigger")
           and has(p, LV2 + "portProperty", LV2 + "toggled"))
    for k in range(96):
        expect("curve%d" % k, "a dB output, notOnGUI",
               lambda p: output_db(p) and has(p, LV2 + "portProperty", PPROPS + "notOnGUI"))
    for symbol in ("line", "rms"):
        expect(symbol, "a dB output shown by generic hosts",
               lambda p: output_db(p) and not has(p, LV2 + "portProperty", PPROPS + "notOnGUI"))
    expect("curve_count", "an integer output", lambda p: LV2 + "OutputPort" in p.get(RDF_TYPE, [])
           and has(p, LV2 + "portProperty", LV2 + "integer"))
    return faults


def main(argv):
    if len(argv) != 2:
        raise SystemExit(__doc__)
    faults = check(argv[1])
    for fault in faults:
        print("port rules: " + fault)
    if not faults:
        print("port rules: all hold")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
