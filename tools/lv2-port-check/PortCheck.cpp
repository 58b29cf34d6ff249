// lv2-port-check BUNDLE_DIR: the faults in a plug-in description that
// lv2_validate accepts (its schema has no notion of them) but that break a
// host or a user's session. Every plug-in of the bundle is read with lilv; no
// library is loaded, so a description is checked without its binary.
//
// Rules (each problem is one line; the exit status is 1 when there is any):
//   - no lv2:requiredFeature (a host that lacks one may not load us);
//   - port indices 0 .. n-1, each exactly once; symbols unique;
//   - a control input has a minimum below its maximum and a default between
//     them;
//   - an lv2:enumeration has scale points, each inside the range, values
//     distinct, and an integer enumeration has one for every whole value of
//     its range (a host shows only the points, so a missing one is a setting
//     the user cannot choose);
//   - a continuous control (not toggled, integer or enumeration) names its
//     units:unit, unless its range is a bare position scale: 0..1, 0..10 or
//     -10..+10 (a knob's travel, which has no unit). A frequency or a level
//     without a unit shows as a bare number and reads as anything.
#include <lilv/lilv.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kLv2 = "http://lv2plug.in/ns/lv2core#";
constexpr const char* kUnits = "http://lv2plug.in/ns/extensions/units#";

struct Nodes {
    LilvWorld* world;
    LilvNode* port;
    LilvNode* index;
    LilvNode* symbol;
    LilvNode* controlPort;
    LilvNode* inputPort;
    LilvNode* toggled;
    LilvNode* integer;
    LilvNode* enumeration;
    LilvNode* unit;

    explicit Nodes(LilvWorld* w) : world(w) {
        const std::string lv2 = kLv2;
        port = lilv_new_uri(w, (lv2 + "port").c_str());
        index = lilv_new_uri(w, (lv2 + "index").c_str());
        symbol = lilv_new_uri(w, (lv2 + "symbol").c_str());
        controlPort = lilv_new_uri(w, (lv2 + "ControlPort").c_str());
        inputPort = lilv_new_uri(w, (lv2 + "InputPort").c_str());
        toggled = lilv_new_uri(w, (lv2 + "toggled").c_str());
        integer = lilv_new_uri(w, (lv2 + "integer").c_str());
        enumeration = lilv_new_uri(w, (lv2 + "enumeration").c_str());
        unit = lilv_new_uri(w, (std::string(kUnits) + "unit").c_str());
    }
    ~Nodes() {
        for (LilvNode* n : {port, index, symbol, controlPort, inputPort, toggled, integer, enumeration, unit})
            lilv_node_free(n);
    }
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
};

class Report {
public:
    explicit Report(std::string plugin) : uri(std::move(plugin)) {}
    void problem(const std::string& text) {
        std::printf("%s: %s\n", uri.c_str(), text.c_str());
        ++count;
    }
    int problems() const { return count; }

private:
    std::string uri;
    int count = 0;
};

std::string portName(const LilvPlugin* plugin, const LilvPort* port) {
    const LilvNode* symbol = lilv_port_get_symbol(plugin, port);
    return "port " + std::to_string(lilv_port_get_index(plugin, port)) + " `" +
           (symbol ? lilv_node_as_string(symbol) : "?") + "'";
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Indices and symbols straight from the description: lilv itself folds two
// ports with one index into one and then drops every port, so the ports it
// offers cannot show a duplicate.
void checkIndices(const Nodes& n, const LilvPlugin* plugin, Report& report) {
    LilvNodes* ports = lilv_world_find_nodes(n.world, lilv_plugin_get_uri(plugin), n.port, nullptr);
    std::map<long, int> indices;
    std::map<std::string, int> symbols;
    LILV_FOREACH (nodes, i, ports) {
        const LilvNode* port = lilv_nodes_get(ports, i);
        LilvNode* index = lilv_world_get(n.world, port, n.index, nullptr);
        LilvNode* symbol = lilv_world_get(n.world, port, n.symbol, nullptr);
        if (index == nullptr || !lilv_node_is_int(index))
            report.problem("a port without an integer lv2:index");
        else
            ++indices[lilv_node_as_int(index)];
        if (symbol != nullptr) ++symbols[lilv_node_as_string(symbol)];
        lilv_node_free(index);
        lilv_node_free(symbol);
    }
    const long portCount = static_cast<long>(lilv_nodes_size(ports));
    lilv_nodes_free(ports);
    for (const auto& [index, uses] : indices) {
        if (uses > 1) report.problem("port index " + std::to_string(index) + " used by " + std::to_string(uses) + " ports");
        if (index < 0 || index >= portCount)
            report.problem("port index " + std::to_string(index) + " outside 0.." + std::to_string(portCount - 1));
    }
    for (long index = 0; index < portCount; ++index) {
        if (indices.count(index) == 0) report.problem("no port has index " + std::to_string(index));
    }
    for (const auto& [symbol, uses] : symbols) {
        if (uses > 1) report.problem("port symbol `" + symbol + "' used by " + std::to_string(uses) + " ports");
    }
}

bool isPositionScale(float lo, float hi) {
    return (lo == 0.0f && (hi == 1.0f || hi == 10.0f)) || (lo == -10.0f && hi == 10.0f);
}

void checkScalePoints(const LilvPlugin* plugin, const LilvPort* port, float lo, float hi, bool integer,
                      Report& report) {
    const std::string name = portName(plugin, port);
    LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
    if (points == nullptr || lilv_scale_points_size(points) == 0) {
        report.problem(name + ": lv2:enumeration without scale points");
        lilv_scale_points_free(points);
        return;
    }
    std::set<float> values;
    LILV_FOREACH (scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
        const LilvNode* label = lilv_scale_point_get_label(point);
        if (label == nullptr || *lilv_node_as_string(label) == '\0')
            report.problem(name + ": scale point " + number(value) + " without a label");
        if (!(value >= lo && value <= hi))
            report.problem(name + ": scale point " + number(value) + " outside " + number(lo) + ".." + number(hi));
        if (!values.insert(value).second) report.problem(name + ": scale point " + number(value) + " given twice");
    }
    lilv_scale_points_free(points);
    if (!integer || !(hi - lo < 1e6f)) return;
    for (float v = std::ceil(lo); v <= hi; v += 1.0f) {
        if (values.count(v) == 0) report.problem(name + ": no scale point for " + number(v));
    }
}

void checkControl(const Nodes& n, const LilvPlugin* plugin, const LilvPort* port, Report& report) {
    const std::string name = portName(plugin, port);
    LilvNode* def = nullptr;
    LilvNode* min = nullptr;
    LilvNode* max = nullptr;
    lilv_port_get_range(plugin, port, &def, &min, &max);
    const bool input = lilv_port_is_a(plugin, port, n.inputPort);
    const bool toggled = lilv_port_has_property(plugin, port, n.toggled);
    const bool integer = lilv_port_has_property(plugin, port, n.integer);
    const bool enumeration = lilv_port_has_property(plugin, port, n.enumeration);
    if (min == nullptr || max == nullptr) {
        if (input && !toggled) report.problem(name + ": no lv2:minimum or lv2:maximum");
    } else {
        const float lo = lilv_node_as_float(min);
        const float hi = lilv_node_as_float(max);
        if (!(lo < hi)) report.problem(name + ": minimum " + number(lo) + " is not below maximum " + number(hi));
        if (input && def == nullptr) report.problem(name + ": no lv2:default");
        if (def != nullptr) {
            const float d = lilv_node_as_float(def);
            if (!(d >= lo && d <= hi))
                report.problem(name + ": default " + number(d) + " outside " + number(lo) + ".." + number(hi));
        }
        if (enumeration) checkScalePoints(plugin, port, lo, hi, integer, report);
        LilvNodes* units = lilv_port_get_value(plugin, port, n.unit);
        if (!toggled && !integer && !enumeration && units == nullptr && !isPositionScale(lo, hi))
            report.problem(name + ": a continuous control over " + number(lo) + ".." + number(hi) +
                           " without units:unit");
        lilv_nodes_free(units);
    }
    lilv_node_free(def);
    lilv_node_free(min);
    lilv_node_free(max);
}

int checkPlugin(const Nodes& n, const LilvPlugin* plugin) {
    Report report(lilv_node_as_uri(lilv_plugin_get_uri(plugin)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, i, required) {
        report.problem(std::string("requires the feature ") + lilv_node_as_uri(lilv_nodes_get(required, i)));
    }
    lilv_nodes_free(required);
    checkIndices(n, plugin, report);
    const uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    for (uint32_t i = 0; i < portCount; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (port != nullptr && lilv_port_is_a(plugin, port, n.controlPort)) checkControl(n, plugin, port, report);
    }
    std::printf("%s: %u ports, %d problems\n", lilv_node_as_uri(lilv_plugin_get_uri(plugin)), portCount,
                report.problems());
    return report.problems();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lv2-port-check BUNDLE_DIR\n");
        return 2;
    }
    std::string path = argv[1];
    if (path.back() != '/') path += '/';
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, path.c_str());
    lilv_world_load_bundle(world, bundle);
    int problems = 0;
    int plugins = 0;
    const LilvPlugins* all = lilv_world_get_all_plugins(world);
    {
        Nodes nodes(world);
        LILV_FOREACH (plugins, i, all) {
            const LilvPlugin* plugin = lilv_plugins_get(all, i);
            if (!lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), bundle)) continue;
            ++plugins;
            problems += checkPlugin(nodes, plugin);
        }
    }
    lilv_node_free(bundle);
    lilv_world_free(world);
    if (plugins == 0) {
        std::printf("%s: no plug-in in this bundle\n", path.c_str());
        return 1;
    }
    return problems == 0 ? 0 : 1;
}
