/*
 * Turns the port layout and the control facts into one vector of Port records: the audio ports,
 * the settings, the curve points, the line, the RMS value and the curve counter. Small builders
 * fill one Port each, and buildPortList calls them in index order, because a port's position in
 * the vector must equal its index. A fact that cannot be described, such as an unknown unit or a
 * list without entries, ends in std::runtime_error, so no partial list is returned. The last steps
 * compare order and count with the layout's constants.
 */
#include "PortList.h"

#include <stdexcept>
#include <string_view>

#include "CurvePoints.h"
#include "engine/EqualizerParameters.h"
#include "lv2/PortLayout.h"

using namespace veltra;

namespace lv2ttl {
namespace {

// The null test comes first because a string_view must not be built from a null pointer. The
// comparison is exact, so "hz" or "db" would end in the exception just as a new unit does.
Unit unitOf(const eqparam::ControlFact& fact) {
    if (fact.unit == nullptr) return Unit::None;
    const std::string_view unit = fact.unit;
    if (unit == "Hz") return Unit::Hz;
    if (unit == "dB") return Unit::Db;
    throw std::runtime_error(std::string("control '") + fact.id + "' has the unit '" + fact.unit +
                             "', which has no LV2 unit here: add it to unitOf");
}

// Leaves hasRange and hasDefault at false, which is why an audio port's range and default cells
// stay blank in the ports table.
Port audioPort(int index, PortType type, const char* symbol, const char* name, const char* group, bool left) {
    Port port;
    port.index = index;
    port.type = type;
    port.symbol = symbol;
    port.name = name;
    port.group = group;
    port.left = left;
    return port;
}

// A setting: plain values as the VST 2.4 edition's toPlain gives them.
Port settingPort(int index, int parameter) {
    // index is the port's place in the LV2 layout and parameter is the engine's own number; they
    // are separate numberings, and the fact is looked up by the second.
    const eqparam::ControlFact& fact = eqparam::factOf(parameter);
    Port port;
    port.index = index;
    port.type = PortType::ControlInput;
    port.symbol = fact.id;
    port.name = fact.name;
    port.hasRange = port.hasDefault = true;
    port.minimum = fact.minValue;
    port.maximum = fact.maxValue;
    port.defaultValue = fact.defaultValue;
    switch (fact.kind) {
        case ParameterKind::List:
            if (fact.items.empty()) throw std::runtime_error(std::string("list '") + fact.id + "' has no entries");
            port.integer = port.enumeration = true;
            // A scale point's value is its list position, so the third entry gets 2. defaultText
            // relies on this when it uses the default value as an index into scalePoints.
            for (std::size_t k = 0; k < fact.items.size(); ++k) {
                port.scalePoints.push_back({fact.items[k], static_cast<int>(k)});
            }
            break;
        case ParameterKind::Toggle:
            // A toggle sets toggled but not integer, so code that wants whole numbers for switches
            // has to test both flags.
            port.toggled = true;
            break;
        case ParameterKind::Integer:
            port.integer = true;
            break;
        case ParameterKind::Continuous:
            port.logarithmic = fact.logarithmic;
            // Units are looked up for continuous settings alone; a unit on a list, toggle or
            // integer fact does not reach the port.
            port.unit = unitOf(fact);
            if (fact.display == eqparam::Display::AnalogGain) {
                port.comment = "Knob position; the gain it gives depends on the band's selected frequency.";
            }
            break;
    }
    // "Power" is the host's bypass: its 10 ms fade makes the host's switch click-free.
    port.enabledDesignation = parameter == eqparam::kPower;
    // "Clear" acts once at its rising edge, however long a host holds it.
    port.trigger = parameter == eqparam::kClear;
    return port;
}

// Takes range and unit from the fact but no default, since the plug-in writes these ports itself;
// hasDefault stays false.
Port outputPort(int index, const char* symbol, const char* name, const eqparam::ControlFact& fact) {
    Port port;
    port.index = index;
    port.type = PortType::ControlOutput;
    port.symbol = symbol;
    port.name = name;
    port.hasRange = true;
    port.minimum = fact.minValue;
    port.maximum = fact.maxValue;
    port.unit = unitOf(fact);
    return port;
}

}  // namespace

std::vector<Port> buildPortList() {
    std::vector<Port> ports;
    ports.push_back(audioPort(lv2ports::kInLeft, PortType::AudioInput, "in_l", "Input Left", "in", true));
    ports.push_back(audioPort(lv2ports::kInRight, PortType::AudioInput, "in_r", "Input Right", "in", false));
    ports.push_back(audioPort(lv2ports::kOutLeft, PortType::AudioOutput, "out_l", "Output Left", "out", true));
    ports.push_back(audioPort(lv2ports::kOutRight, PortType::AudioOutput, "out_r", "Output Right", "out", false));

    for (int s = 0; s < lv2ports::kSettingCount; ++s) {
        ports.push_back(settingPort(lv2ports::kFirstSetting + s, lv2ports::parameterOfSetting(s)));
    }

    // One curve for the LV2 edition: page A's row gives the points' range and unit.
    const eqparam::ControlFact& point = eqparam::factOf(eqparam::kCurveA);
    for (int j = 0; j < lv2ports::kCurvePointCount; ++j) {
        // The symbol counts from 0 and the name from 1: j = 0 gives "curve0" and "Curve 1". The
        // temporary strings behind c_str() live until the call ends, and outputPort has copied
        // them into the Port by then.
        Port port = outputPort(lv2ports::kFirstCurvePoint + j, ("curve" + std::to_string(j)).c_str(),
                               ("Curve " + std::to_string(j + 1)).c_str(), point);
        // writePortsTable also reads this flag: neighbouring ports that carry it are folded into
        // one table row.
        port.notOnGui = true;  // a generic host would draw 96 meters
        port.comment = "Curve point " + std::to_string(j) + " at " + curvePointFrequencyText(j) + ".";
        ports.push_back(port);
    }
    Port line = outputPort(lv2ports::kLine, "line", "Line", eqparam::factOf(eqparam::kLineA));
    // 23 and 85 are zero-based like j above, so they mean the ports curve23 to curve85, whose
    // names are "Curve 24" to "Curve 86".
    line.comment = "Mean of the curve over points 23 to 85 (" + curvePointFrequencyText(23) + " to " +
                   curvePointFrequencyText(85) + ").";
    ports.push_back(line);
    ports.push_back(outputPort(lv2ports::kRms, "rms", "RMS", eqparam::factOf(eqparam::kRms)));

    // The counter is filled by hand because its range comes from kCurveCountMaximum and not from a
    // control fact.
    Port count;
    count.index = lv2ports::kCurveCount;
    count.type = PortType::ControlOutput;
    count.symbol = "curve_count";
    count.name = "Curve Count";
    count.comment =
        "Steps by 1 in the run in which a whole new curve, its line and this counter were written together; "
        "compare it for a change, it wraps to 0 after its maximum.";
    count.hasRange = true;
    count.minimum = 0.0f;
    count.maximum = kCurveCountMaximum;
    count.integer = true;
    ports.push_back(count);

    // A gap, a repeated index or a swapped push_back shows here at the first position that does
    // not match its port's index.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (ports[i].index != static_cast<int>(i)) throw std::runtime_error("the port list is out of index order");
    }
    // The loop above also passes for a list that stops too early, so the length has to be compared
    // as well.
    if (static_cast<int>(ports.size()) != lv2ports::kPortCount) {
        throw std::runtime_error("the port list does not cover lv2/PortLayout.h");
    }
    return ports;
}

}  // namespace lv2ttl
