// lumora-host info: what a host learns about a plug-in before using it.
#include <algorithm>
#include <cstdio>

#include "ChunkFormat.h"
#include "Commands.h"
#include "Errors.h"
#include "PluginHost.h"
#include "Session.h"

namespace lumora {

namespace {

// Reads the id as four bytes, highest first: 0x5176376B becomes 'Qv7k'. A byte outside printable
// ASCII shows as '?', and one of 0x80 or above fails a bound whether char is signed or not.
std::string fourCharacters(VstInt32 id) {
    std::string text = "'";
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return text + "'";
}

// Bits without an entry in the table are left out of the text; infoCommand prints the raw hex
// value beside it, so they can still be seen.
std::string flagNames(VstInt32 flags) {
    static const std::pair<VstInt32, const char*> names[] = {
        {effFlagsHasEditor, "HasEditor"},         {effFlagsCanReplacing, "CanReplacing"},
        {effFlagsProgramChunks, "ProgramChunks"}, {effFlagsIsSynth, "IsSynth"},
        {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    std::string text;
    for (const auto& [bit, name] : names) {
        if (flags & bit) text += (text.empty() ? "" : ", ") + std::string(name);
    }
    return text.empty() ? "none" : text;
}

std::string pinText(const PinInfo& pin) {
    std::string text = pin.label;
    std::string flags;
    if (pin.flags & kVstPinIsActive) flags += "active";
    if (pin.flags & kVstPinIsStereo) flags += flags.empty() ? "stereo" : ", stereo";
    return text + (flags.empty() ? "" : " [" + flags + "]");
}

// Empty when the plug-in does not describe the parameter. The switch flag is tested first, so it
// wins over an integer range when both are set.
std::string kindText(PluginHost& plugin, int index) {
    const auto properties = plugin.parameterProperties(index);
    if (!properties) return "";
    if (properties->flags & kVstParameterIsSwitch) return "switch";
    if (properties->flags & kVstParameterUsesIntegerMinMax) {
        return "steps " + std::to_string(properties->minInteger) + ".." + std::to_string(properties->maxInteger);
    }
    return "continuous";
}

}  // namespace

void infoCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    const Arguments args(argv, settingOptions());
    if (args.positional().size() != 1) throw UsageError("info needs exactly one plug-in file");
    PluginHost plugin(args.positional()[0]);
    // Runs before the first query, so whatever the settings change is already in the values,
    // displays and chunk reported below.
    applySettings(plugin, args, log);
    AEffect& e = plugin.effect();

    // Shared by the header lines and the table rows; snprintf cuts a longer row short instead of
    // writing past the end.
    char line[640];
    out << "file:           " << plugin.path() << "\n";
    out << "effect:         " << plugin.effectName() << "\n";
    out << "vendor:         " << plugin.vendorString() << "\n";
    out << "product:        " << plugin.productString() << "\n";
    out << "vendor version: " << plugin.dispatch(effGetVendorVersion) << "\n";
    std::snprintf(line, sizeof line, "%s (0x%08X)", fourCharacters(e.uniqueID).c_str(),
                  static_cast<unsigned>(e.uniqueID));
    out << "unique id:      " << line << "\n";
    out << "version:        " << e.version << "\n";
    out << "VST version:    " << plugin.dispatch(effGetVstVersion) << "\n";
    const VstIntPtr category = plugin.dispatch(effGetPlugCategory);
    out << "category:       "
        << (category == kPlugCategEffect  ? "effect"
            : category == kPlugCategSynth ? "instrument"
                                          : "other")
        << " (" << category << ")\n";
    std::snprintf(line, sizeof line, "0x%X (%s)", static_cast<unsigned>(e.flags), flagNames(e.flags).c_str());
    out << "flags:          " << line << "\n";
    out << "programs:       " << e.numPrograms << " (current: \"" << plugin.programName() << "\")\n";
    out << "parameters:     " << e.numParams << "\n";
    out << "latency:        " << e.initialDelay << " frames\n";
    out << "tail:           " << plugin.dispatch(effGetTailSize) << " frames\n";
    // In the VST interface the value 0 asks for 32-bit samples. Only an answer of 1 counts as yes,
    // so a plug-in that ignores the opcode and returns 0 is listed as "no".
    out << "32-bit float:   " << (plugin.dispatch(effSetProcessPrecision, 0, 0) == 1 ? "yes" : "no") << "\n";
    // The first pin opens the bracket and a count above zero closes it, so two pins print as "2
    // (a, b)" and none as a plain "0".
    for (const bool input : {true, false}) {
        const int count = input ? e.numInputs : e.numOutputs;
        out << (input ? "inputs:         " : "outputs:        ") << count;
        for (int i = 0; i < count; ++i) {
            const auto pin = plugin.pin(input, i);
            out << (i == 0 ? " (" : ", ") << (pin ? pinText(*pin) : "no properties");
        }
        out << (count > 0 ? ")\n" : "\n");
    }
    static const char* const questions[] = {
        "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent", "receiveVstTimeInfo",
        "bypass",           "offline",             "noRealTime",    "plugAsChannelInsert", "plugAsSend",
        "mixDryWet",        "midiProgramNames",    "1in1out",       "2in2out",          "2in1out",
        "1in2out"};
    std::string yes, no, unknown;
    for (const char* question : questions) {
        const int answer = plugin.canDo(question);
        // The reference picks one of three lists by the sign of the answer. Zero is kept apart
        // from a refusal because it only means that the plug-in did not say.
        std::string& list = answer > 0 ? yes : answer < 0 ? no : unknown;
        list += (list.empty() ? "" : " ") + std::string(question);
    }
    out << "can do:         " << (yes.empty() ? "-" : yes) << "\n";
    out << "cannot do:      " << (no.empty() ? "-" : no) << "\n";
    out << "no answer:      " << (unknown.empty() ? "-" : unknown) << "\n";

    // Ids are no part of the VST interface; our chunk format names them, in
    // parameter order.
    std::vector<std::string> ids(static_cast<std::size_t>(e.numParams), "-");
    // The chunk is fetched only from a plug-in that declares chunk support. If it does not, or
    // parseChunk yields nothing, the ids stay "-" and the table still prints.
    if (e.flags & effFlagsProgramChunks) {
        if (const auto chunk = parseChunk(plugin.getChunk())) {
            // Bounded by both sizes: with 3 records and 5 parameters the last two keep "-", and
            // records beyond the parameter count are ignored.
            for (std::size_t i = 0; i < chunk->records.size() && i < ids.size(); ++i) ids[i] = chunk->records[i].id;
        }
    }
    struct Row {
        std::string index, id, name, label, display, value, kind;
    };
    // The headings are row 0, so they take part in the width measurement and go through the same
    // format as the data.
    std::vector<Row> rows{{"index", "id", "name", "label", "display", "value", "kind"}};
    for (int i = 0; i < e.numParams; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, "%.4f", static_cast<double>(plugin.getParameter(i)));
        rows.push_back({std::to_string(i), ids[static_cast<std::size_t>(i)], plugin.paramName(i),
                        plugin.paramLabel(i), plugin.paramDisplay(i), value, kindText(plugin, i)});
    }
    // Six widths for seven columns: kind comes last and needs no padding.
    std::size_t w[6] = {};
    for (const auto& row : rows) {
        // The order here must match the order of the widths and cells in the format call below, or
        // columns are padded to another column's width.
        const std::string* cells[] = {&row.index, &row.id, &row.name, &row.label, &row.display, &row.value};
        for (int c = 0; c < 6; ++c) w[c] = std::max(w[c], cells[c]->size());
    }
    out << "\n";
    for (const auto& row : rows) {
        // Each '*' consumes an int, hence the casts from size_t. Index and value are aligned right
        // so that their digits line up; the text columns are padded on the right.
        std::snprintf(line, sizeof line, "%*s  %-*s  %-*s  %-*s  %-*s  %*s  %s", static_cast<int>(w[0]),
                      row.index.c_str(), static_cast<int>(w[1]), row.id.c_str(), static_cast<int>(w[2]),
                      row.name.c_str(), static_cast<int>(w[3]), row.label.c_str(), static_cast<int>(w[4]),
                      row.display.c_str(), static_cast<int>(w[5]), row.value.c_str(), row.kind.c_str());
        out << line << "\n";
    }
}

}  // namespace lumora
