// manifest.ttl (the plug-in and the presets' names, what a host reads to list
// them) and presets.ttl (the presets' port values).
#include "Bundle.h"
#include "BundleIdentity.h"
#include "Numbers.h"
#include "Turtle.h"
#include "engine/EqualizerParameters.h"
#include "lv2/PortLayout.h"

using namespace veltra;

namespace lv2ttl {
namespace {

// Both Turtle files take the URI from here; it has to be identical in them, as it joins a preset's
// manifest entry to its port values.
std::string presetUri(const ResolvedPreset& preset) { return iri(kPresetUriBase + preset.slug); }

// A preset value is written as its port is: lists and switches as integers.
bool integerPort(int portIndex) {
    // Subtracting kFirstSetting undoes the addition in resolvePreset: the port index becomes a
    // setting position again, which is then mapped to the engine's parameter.
    const ParameterKind kind =
        eqparam::factOf(lv2ports::parameterOfSetting(portIndex - lv2ports::kFirstSetting)).kind;
    return kind != ParameterKind::Continuous;
}

}  // namespace

// Holds no port values; each preset's rdfs:seeAlso names the presets file, where writePresets puts
// them.
std::string writeManifest(const std::vector<ResolvedPreset>& presets) {
    std::string out = generatedHeader();
    out += prefixes({"lv2", "pset", "rdfs"});
    out += iri(kPluginUri) + "\n    a lv2:Plugin ;\n    lv2:binary " + iri(kLibraryFile) + " ;\n    rdfs:seeAlso " +
           iri(kPluginFile) + " .\n";
    for (const ResolvedPreset& preset : presets) {
        out += "\n" + presetUri(preset) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(kPluginUri) +
               " ;\n    rdfs:label " + quoted(preset.label) + " ;\n    rdfs:seeAlso " + iri(kPresetsFile) + " .\n";
    }
    return out;
}

std::string writePresets(const std::vector<ResolvedPreset>& presets) {
    std::string out = generatedHeader();
    out += prefixes({"lv2", "pset", "rdfs"});
    for (std::size_t p = 0; p < presets.size(); ++p) {
        const ResolvedPreset& preset = presets[p];
        // The empty line goes between presets only, because prefixes already ends with one.
        out += (p ? "\n" : "") + presetUri(preset) + "\n    a pset:Preset ;\n    lv2:appliesTo " + iri(kPluginUri) +
               " ;\n    rdfs:label " + quoted(preset.label) + " ;\n    lv2:port [\n";
        for (std::size_t i = 0; i < preset.values.size(); ++i) {
            const PresetValue& value = preset.values[i];
            out += "        lv2:symbol " + quoted(value.symbol) + " ;\n        pset:value " +
                   plainLiteral(value.plain, integerPort(value.portIndex)) + "\n";
            // The first "[" is written before the loop. Each value but the last closes its node
            // and opens the next; the last closes the node and the statement, so a preset needs at
            // least one value for balanced brackets.
            out += i + 1 < preset.values.size() ? "    ] , [\n" : "    ] .\n";
        }
    }
    return out;
}

}  // namespace lv2ttl
