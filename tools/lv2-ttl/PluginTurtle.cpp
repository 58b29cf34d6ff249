// veltra-lumora.ttl: the plug-in, its stereo groups and every port.
#include <stdexcept>

#include "Bundle.h"
#include "BundleIdentity.h"
#include "Numbers.h"
#include "Turtle.h"

namespace lv2ttl {
namespace {

std::string groupUri(const std::string& group) { return iri(std::string(kPluginUri) + "#" + group); }

// Joins a subject's statements: "a ;\n b ;\n c".
std::string statements(const std::vector<std::string>& lines, const std::string& indent) {
    std::string out;
    // The last line gets a newline but no semicolon, so the caller decides how the subject goes
    // on: group() and writePlugin() strip that newline, portBody() keeps it.
    for (std::size_t i = 0; i < lines.size(); ++i) out += indent + lines[i] + (i + 1 < lines.size() ? " ;\n" : "\n");
    return out;
}

std::string list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? " , " : "") + items[i];
    return out;
}

std::string portType(PortType type) {
    switch (type) {
        case PortType::AudioInput: return "a lv2:AudioPort , lv2:InputPort";
        case PortType::AudioOutput: return "a lv2:AudioPort , lv2:OutputPort";
        case PortType::ControlInput: return "a lv2:InputPort , lv2:ControlPort";
        case PortType::ControlOutput: return "a lv2:OutputPort , lv2:ControlPort";
    }
    // Every case above returns, so only a type without a case gets here.
    throw std::runtime_error("unknown port type");
}

// Collects the port's predicates first and joins them at the end, so optional ones drop out
// without stray semicolons. The result is the inside of a blank node; writePlugin() puts the
// brackets around it.
std::string portBody(const Port& port) {
    const std::string indent(8, ' ');
    std::vector<std::string> lines = {
        portType(port.type),
        "lv2:index " + std::to_string(port.index),
        "lv2:symbol " + quoted(port.symbol),
        "lv2:name " + quoted(port.name),
    };
    if (!port.comment.empty()) lines.push_back("rdfs:comment " + quoted(port.comment));
    if (!port.group.empty()) {
        lines.push_back("pg:group " + groupUri(port.group));
        // The side counts only together with a group: an ungrouped port's left flag is ignored.
        lines.push_back(std::string("lv2:designation ") + (port.left ? "pg:left" : "pg:right"));
    }
    if (port.enabledDesignation) lines.push_back("lv2:designation lv2:enabled");
    // A toggled port's numbers are written as whole ones too, so 1 gives "1" and not "1.0"; a
    // fractional default or limit makes plainLiteral() throw.
    const bool integer = port.integer || port.toggled;
    if (port.hasDefault) lines.push_back("lv2:default " + plainLiteral(port.defaultValue, integer));
    if (port.hasRange) {
        lines.push_back("lv2:minimum " + plainLiteral(port.minimum, integer));
        lines.push_back("lv2:maximum " + plainLiteral(port.maximum, integer));
    }
    if (port.unit == Unit::Hz) lines.push_back("units:unit units:hz");
    if (port.unit == Unit::Db) lines.push_back("units:unit units:db");
    std::vector<std::string> properties;
    if (port.integer) properties.push_back("lv2:integer");
    if (port.enumeration) properties.push_back("lv2:enumeration");
    if (port.toggled) properties.push_back("lv2:toggled");
    if (port.trigger) properties.push_back("pprops:trigger");
    if (port.logarithmic) properties.push_back("pprops:logarithmic");
    if (port.notOnGui) properties.push_back("pprops:notOnGUI");
    // A predicate without an object is not valid Turtle, so a port without properties gets no
    // line.
    if (!properties.empty()) lines.push_back("lv2:portProperty " + list(properties));
    if (!port.scalePoints.empty()) {
        std::string points = "lv2:scalePoint ";
        // The points share one predicate as a comma-separated list of blank nodes. The last
        // bracket has no newline because statements() adds the line ending.
        for (std::size_t k = 0; k < port.scalePoints.size(); ++k) {
            const ScalePoint& point = port.scalePoints[k];
            points += std::string(k ? " , " : "") + "[\n" + indent + "    rdfs:label " + quoted(point.label) +
                      " ;\n" + indent + "    rdf:value " + std::to_string(point.value) + "\n" + indent + "]";
        }
        lines.push_back(points);
    }
    return statements(lines, indent);
}

std::string group(const char* symbol, const char* name, const char* direction) {
    std::string body = statements({std::string("a pg:StereoGroup , pg:") + direction,
                                   std::string("lv2:symbol ") + quoted(symbol), std::string("lv2:name ") + quoted(name)},
                                  "    ");
    // Without this newline the closing " ." lands on the last statement's line.
    body.pop_back();
    return groupUri(symbol) + "\n" + body + " .\n\n";
}

}  // namespace

// Prefixes come first because Turtle wants them declared before use; a new one used in the
// statements must join the list below. Ports are written in the order given, but lv2:index comes
// from each port's own field, not its place in the vector.
std::string writePlugin(const std::vector<Port>& ports) {
    std::string out = generatedHeader();
    out += prefixes({"doap", "foaf", "lv2", "pg", "pprops", "rdf", "rdfs", "units"});
    out += group("in", "Input", "InputGroup");
    out += group("out", "Output", "OutputGroup");

    out += iri(kPluginUri) + "\n";
    out += statements(
        {
            "a lv2:Plugin , lv2:ParaEQPlugin , doap:Project",
            "doap:name " + quoted(kPluginName),
            "doap:maintainer [\n        foaf:name " + quoted(kMaintainerName) + " ;\n        foaf:mbox " +
                iri(kMaintainerMail) + " ;\n        foaf:homepage " + iri(kMaintainerHome) + "\n    ]",
            "lv2:minorVersion " + std::to_string(kMinorVersion),
            "lv2:microVersion " + std::to_string(kMicroVersion),
            "rdfs:comment " +
                quoted("A stereo equalizer with two modes (a six-band parametric Digital section and a model of an "
                       "analog console equalizer) and a spectrum analyser of its output, published on output ports."),
            "lv2:optionalFeature lv2:hardRTCapable",
            "pg:mainInput " + groupUri("in"),
            "pg:mainOutput " + groupUri("out"),
        },
        "    ");
    // The plug-in's subject is not finished yet: the newline gives way to " ;" and the ports
    // follow as one more predicate.
    out.pop_back();
    out += " ;\n    lv2:port [\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        out += portBody(ports[i]);
        // With two ports, the first pass writes "] , [" to open the next node and the second
        // writes "] ." to end the subject.
        out += i + 1 < ports.size() ? "    ] , [\n" : "    ] .\n";
    }
    return out;
}

}  // namespace lv2ttl
