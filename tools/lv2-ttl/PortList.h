// The LV2 edition's ports as the bundle describes them, built from the port
// layout (lv2/PortLayout.h) and the control facts (engine/ControlFacts.h):
// the settings' ids, names, ranges, defaults, entries and units are read from
// the same rows that register the VST 2.4 parameters, so the two editions
// cannot drift apart.
#pragma once

#include <string>
#include <vector>

namespace lv2ttl {

enum class PortType { AudioInput, AudioOutput, ControlInput, ControlOutput };

enum class Unit { None, Hz, Db };

struct ScalePoint {
    std::string label;  // the VST 2.4 list entry, exactly
    int value;          // its list position
};

struct Port {
    int index = 0;
    PortType type = PortType::ControlInput;
    std::string symbol;
    std::string name;
    std::string comment;  // rdfs:comment, empty for none
    // Control ports: plain values. Integer ports (lists, toggles, the
    // counter) are written without a fraction.
    bool hasRange = false;
    bool hasDefault = false;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    Unit unit = Unit::None;
    bool integer = false;
    bool enumeration = false;
    bool toggled = false;
    bool logarithmic = false;
    bool trigger = false;
    bool notOnGui = false;
    bool enabledDesignation = false;  // lv2:designation lv2:enabled (the host's bypass)
    std::vector<ScalePoint> scalePoints;
    // Audio ports: their stereo group ("in" or "out") and side.
    std::string group;
    bool left = false;
};

// Every port in index order (index == position in the vector). Throws
// std::runtime_error when a fact has a shape the bundle cannot describe (an
// unknown unit, a list without entries).
std::vector<Port> buildPortList();

// The highest value of curve_count: the port is a 32-bit float, which steps
// exactly by 1 up to 2^24; the counter wraps to 0 after it.
inline constexpr float kCurveCountMaximum = 16777215.0f;

}  // namespace lv2ttl
