// The ports table of docs/integrators.md: one row per port, the 96 curve
// points in one row.
#include <cmath>

#include "Bundle.h"
#include "Numbers.h"

namespace lv2ttl {
namespace {

// A value as a reader writes it: "600", "-16", "2.5".
std::string shown(float value) {
    // -16 equals its rounded value and is written as an integer; 2.5 rounds to 2, differs, and
    // keeps its fraction.
    if (value == std::nearbyint(value)) return plainLiteral(value, true);
    return plainLiteral(value, false);
}

std::string portKind(const Port& port) {
    switch (port.type) {
        case PortType::AudioInput: return "audio in";
        case PortType::AudioOutput: return "audio out";
        case PortType::ControlInput: return "control in";
        case PortType::ControlOutput: return "control out";
    }
    return "";
}

// The order of the tests matters: lists and toggles have hasRange set too, so testing it first
// would print bare limits instead of their entries or "0 / 1". Ports without a range give an empty
// cell.
std::string rangeText(const Port& port) {
    if (!port.scalePoints.empty()) {
        std::string out;
        for (const ScalePoint& point : port.scalePoints) {
            // Entries A and B come out as 0 "A", 1 "B"; the separator is left out while out is
            // still empty.
            out += (out.empty() ? "" : ", ") + std::to_string(point.value) + " \"" + point.label + "\"";
        }
        return out;
    }
    if (port.toggled) return "0 / 1";
    if (!port.hasRange) return "";
    return shown(port.minimum) + " to " + shown(port.maximum);
}

std::string defaultText(const Port& port) {
    if (!port.hasDefault) return "";
    std::string out = shown(port.defaultValue);
    if (!port.scalePoints.empty()) {
        // The default of a list is a position: 2 picks the third label. It must lie within
        // scalePoints, as the index is not checked here.
        out += " (\"" + port.scalePoints[static_cast<std::size_t>(port.defaultValue)].label + "\")";
    } else if (port.toggled) {
        out += port.defaultValue > 0.0f ? " (On)" : " (Off)";
    }
    return out;
}

std::string propertiesText(const Port& port) {
    std::vector<std::string> items;
    if (!port.group.empty()) {
        items.push_back(std::string("group ") + port.group + ", " + (port.left ? "left" : "right"));
    }
    if (port.unit == Unit::Hz) items.push_back("Hz");
    if (port.unit == Unit::Db) items.push_back("dB");
    if (port.enumeration) items.push_back("list");
    // Lists carry both flags, so they are shown as "list" without a second "integer".
    if (port.integer && !port.enumeration) items.push_back("integer");
    if (port.toggled) items.push_back("toggled");
    if (port.trigger) items.push_back("trigger");
    if (port.logarithmic) items.push_back("logarithmic");
    if (port.enabledDesignation) items.push_back("designation lv2:enabled (bypass)");
    if (port.notOnGui) items.push_back("notOnGUI");
    // What remains here is a continuous control input without a unit. Lists are kept out by the
    // integer flag that settingPort sets along with enumeration.
    if (port.unit == Unit::None && port.type == PortType::ControlInput && !port.toggled && !port.integer) {
        items.push_back("knob position");
    }
    std::string out;
    for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// Index, symbol and name come in as text, apart from the port, so that a folded run can show
// "first ... last" while the other cells are still read from one Port.
std::string row(const std::string& index, const std::string& symbol, const std::string& name, const Port& port) {
    return "| " + index + " | " + symbol + " | " + name + " | " + portKind(port) + " | " + rangeText(port) + " | " +
           defaultText(port) + " | " + propertiesText(port) + " |\n";
}

}  // namespace

std::string writePortsTable(const std::vector<Port>& ports) {
    std::string out = "| index | symbol | name | port | range or entries | default | unit, properties |\n";
    out += "|---|---|---|---|---|---|---|\n";
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const Port& port = ports[i];
        // The first port of the run supplies range, default and properties for the whole row, so
        // ports flagged notOnGui that stand next to each other must agree in these.
        if (port.notOnGui) {
            // The curve: one row for its run of points.
            std::size_t last = i;
            while (last + 1 < ports.size() && ports[last + 1].notOnGui) ++last;
            out += row(std::to_string(port.index) + " + j", port.symbol + " ... " + ports[last].symbol,
                       port.name + " ... " + ports[last].name, port);
            // The loop's own ++i then moves on to the port after the run.
            i = last;
            continue;
        }
        out += row(std::to_string(port.index), port.symbol, port.name, port);
    }
    return out;
}

}  // namespace lv2ttl
