/*
 * Walks the control facts table in order and adds one host parameter per row, or one per point for
 * a run. The order matters, because the eqparam indices are computed from that same table.
 */
#include "engine/EqualizerParameters.h"

#include <cstdio>
#include <utility>

#include "framework/Plugin.h"

namespace veltra {

namespace {

// One parameter of a row; a run's id and name are formatted with its point
// number.
ParameterInfo describe(Plugin& plugin, const eqparam::ControlFact& fact, const char* id, const char* name) noexcept {
    if (fact.kind == ParameterKind::List) {
        Vector<String> names;
        for (const char* entry : fact.items) {
            String text;
            // A failed copy or append is noted on the plugin and the loop goes on, since the
            // return value carries only the description.
            if (!text.assign(entry) || !names.pushBack(std::move(text))) plugin.noteAllocationFailure();
        }
        return plugin.makeListParameter(id, name, std::move(names), static_cast<int>(fact.defaultValue));
    }
    ParameterInfo info = plugin.makeParameter(fact.kind, id, name, fact.unit);
    info.defaultValue = fact.defaultValue;
    // Other kinds keep the range and precision makeParameter gave them.
    if (fact.kind == ParameterKind::Continuous) {
        info.minValue = fact.minValue;
        info.maxValue = fact.maxValue;
        info.logarithmic = fact.logarithmic;
        info.precision = fact.precision;
    }
    return info;
}

}  // namespace

bool registerEqualizerParameters(Plugin& plugin) noexcept {
    for (const eqparam::ControlFact& fact : eqparam::kControlFacts) {
        if (fact.count == 1) {
            plugin.addParameter(describe(plugin, fact, fact.id, fact.name));
            continue;
        }
        for (int k = 0; k < fact.count; ++k) {
            char id[16];
            char name[24];
            // Ids count from 0 and names from 1: the first point of row "a%d" gets id "a0" and a
            // name numbered 1.
            std::snprintf(id, sizeof id, fact.id, k);
            std::snprintf(name, sizeof name, fact.name, k + 1);
            plugin.addParameter(describe(plugin, fact, id, name));
        }
    }
    // The count check also catches a registry that came out short.
    return !plugin.constructionFailed() && plugin.parameterCount() == eqparam::kCount;
}

}  // namespace veltra
