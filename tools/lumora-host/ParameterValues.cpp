/*
 * Turns the text a user typed into a parameter setting and reports what the plug-in then shows. A
 * reference is first resolved to an index; the text is then matched against a list of entries,
 * handed over as a number, or searched for among the displays, depending on what the parameter
 * shows. The plug-in itself is the shared state: its ranges and displays are found by moving the
 * parameter and putting it back. settingNotes works on the echoes collected from settings already
 * applied, so it belongs after the last of them.
 */
#include "ParameterValues.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

#include "ChunkFormat.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "ProductFacts.h"
#include "ValueText.h"

namespace lumora {

namespace {

// A parameter whose display is not its own value (the Analog gains show dB,
// their value is a knob position) is set by searching its display over this
// many steps of the normalized range: 0.01 of a knob position.
constexpr int kDisplaySearchSteps = 2000;
// Numbers handed to effString2Parameter keep this many decimals.
constexpr int kHandedDecimals = 9;
// A knob position typed or found is kept to 0.01, as the echo shows it.
constexpr int kKnobDecimals = 2;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Fewer than six digits always fit an int, so std::stoi cannot overflow on them. A sign or a space
// makes the text something other than an index.
bool isIndex(const std::string& text) {
    return !text.empty() && text.size() < 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Lists the IDs in the order of the chunk's records, which findParameterReference takes as the
// parameter order. The list is empty for a plug-in without program chunks or with a chunk that
// parseChunk does not read.
std::vector<std::string> parameterIds(PluginHost& plugin) {
    std::vector<std::string> ids;
    if ((plugin.effect().flags & effFlagsProgramChunks) == 0) return ids;
    if (const auto chunk = parseChunk(plugin.getChunk())) {
        for (const auto& record : chunk->records) ids.push_back(record.id);
    }
    return ids;
}

// The display at normalized value v, the parameter left as it was.
std::string displayAt(PluginHost& plugin, int index, float v) {
    // The answer holds for the plug-in's present state only: an Analog gain's display also depends
    // on its band's frequency.
    const float saved = plugin.getParameter(index);
    plugin.setParameter(index, v);
    std::string text = plugin.paramDisplay(index);
    plugin.setParameter(index, saved);
    return text;
}

// A unit written as a label ("Hz", "dB") in the base spelling readQuantity uses.
std::string baseUnit(const std::string& label) {
    if (label.empty()) return "";
    // The "1 " makes the bare label a quantity that readQuantity can parse. A label it does not
    // know is returned unchanged.
    const ReadQuantity read = readQuantity("1 " + label);
    return read.quantity ? read.quantity->unit : label;
}

std::string quoted(const std::vector<Entry>& entries) {
    std::string text;
    for (const Entry& e : entries) text += (text.empty() ? "'" : ", '") + e.text + "'";
    return text;
}

// The tolerance is 1e-9 up to a magnitude of 1 and grows in proportion beyond it, so at 10000 it
// is 0.00001.
bool equalNumbers(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b)); }

// Tries the entry's text first, then 0 or 1 for an Off/On pair, then a number, and sets the
// parameter only after one of them has matched.
std::string setEntry(PluginHost& plugin, int index, const std::vector<Entry>& entries, const std::string& text) {
    const std::string typed = foldText(text);
    // Off must come first and On second, because 0 and 1 are used below as positions in this list.
    const bool offOn = entries.size() == 2 && foldText(entries[0].text) == "off" && foldText(entries[1].text) == "on";
    const Entry* hit = nullptr;
    for (const Entry& e : entries) {
        if (foldText(e.text) == typed) hit = &e;
    }
    if (hit == nullptr && offOn && (typed == "0" || typed == "1")) hit = &entries[typed == "1" ? 1 : 0];
    if (const ReadQuantity read = readQuantity(text); hit == nullptr && read.quantity) {
        // "60", "60Hz" and "0.06 kHz" all name the entry "60 Hz".
        for (const Entry& e : entries) {
            const auto shown = readDisplay(e.text);
            if (shown && (read.quantity->unit.empty() || sameUnit(read.quantity->unit, shown->unit)) &&
                equalNumbers(read.quantity->value, shown->value)) {
                hit = &e;
                break;
            }
        }
    }
    if (hit == nullptr) {
        throw UsageError("it takes one of " + quoted(entries) + " (any letter case" +
                         (offOn ? std::string("; also 0 and 1") : std::string(", a number with or without its unit")) +
                         ")");
    }
    plugin.setParameter(index, hit->normalized);
    // Reading the display back shows whether the plug-in really landed on the entry. A mismatch is
    // a ToolError, since the user's text was valid.
    if (plugin.paramDisplay(index) != hit->text) {
        throw ToolError("the plug-in shows '" + plugin.paramDisplay(index) + "' after being set to '" + hit->text + "'");
    }
    return hit->text;
}

// The display searched over the whole range: runs of positions that show the
// same number, each with its middle.
struct DisplayRun {
    // `value` is the number shown and `resolution` one step of its last digit; searchDisplay uses
    // the latter as its tolerance at the ends.
    double value;
    double resolution;
    float middle;  // normalized
};

// Sweeps the parameter across its range and groups neighbouring positions with the same display
// text, then restores the saved position. The runs come out in rising order of position, though
// their values may fall.
std::vector<DisplayRun> displayRuns(PluginHost& plugin, int index) {
    const float saved = plugin.getParameter(index);
    std::vector<DisplayRun> runs;
    std::string runText;
    float first = 0.0f, last = 0.0f;
    auto close = [&] {
        // A run whose text is not a number is dropped. One shown from 0.5000 to 0.5020 gets the
        // middle 0.5010.
        if (const auto q = readDisplay(runText)) runs.push_back({q->value, q->resolution, 0.5f * (first + last)});
    };
    // The bound is inclusive so that both 0 and 1 are visited, 2001 positions in steps of 0.0005.
    for (int i = 0; i <= kDisplaySearchSteps; ++i) {
        const float v = static_cast<float>(i) / kDisplaySearchSteps;
        plugin.setParameter(index, v);
        const std::string text = plugin.paramDisplay(index);
        if (i == 0 || text != runText) {
            if (i > 0) close();
            runText = text;
            first = v;
        }
        last = v;
    }
    // No change of text follows the last run, so it is closed here.
    close();
    plugin.setParameter(index, saved);
    // The runs at the ends stand for the ends: the end position is the one
    // that reaches furthest.
    if (!runs.empty() && readDisplay(displayAt(plugin, index, 0.0f))) runs.front().middle = 0.0f;
    // The check matters when an end shows words: its run was dropped, and the last numeric run
    // then lies short of the end and keeps its middle.
    if (!runs.empty() && readDisplay(displayAt(plugin, index, 1.0f))) runs.back().middle = 1.0f;
    return runs;
}

// The normalized value whose display is nearest `target`: a run that shows
// it exactly, else between the middles of the two runs around it. Nothing
// when the display never reaches it.
std::optional<float> searchDisplay(const std::vector<DisplayRun>& runs, double target) {
    if (runs.empty()) return std::nullopt;
    for (const DisplayRun& run : runs) {
        if (equalNumbers(run.value, target)) return run.middle;
    }
    for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
        const double a = runs[i].value, b = runs[i + 1].value;
        // The product is negative only when the target lies strictly between the two values,
        // whether the display rises or falls. With 2.0 at 0.40 and 3.0 at 0.50, a target of 2.5
        // gives t = 0.5 and position 0.45.
        if ((a - target) * (b - target) < 0.0) {
            const double t = (target - a) / (b - a);
            const double from = runs[i].middle, to = runs[i + 1].middle;
            return static_cast<float>(from + t * (to - from));
        }
    }
    // Beyond the value an end shows by less than one step of its last digit:
    // the end itself, whose true value the rounded display hides.
    const DisplayRun& nearest = *std::min_element(runs.begin(), runs.end(), [&](const auto& x, const auto& y) {
        return std::fabs(x.value - target) < std::fabs(y.value - target);
    });
    // With an end showing 16.0 in steps of 0.1, a target of 16.1 still gives that end, while 16.2
    // gives nothing.
    if (std::fabs(nearest.value - target) <= nearest.resolution + 1e-9) return nearest.middle;
    return std::nullopt;
}

// "-16.0 dB to +16.0 dB" from the displays at both ends, the lower first.
std::string rangeText(const std::string& lo, const std::string& hi) {
    const auto a = readDisplay(lo), b = readDisplay(hi);
    return a && b && a->value > b->value ? hi + " to " + lo : lo + " to " + hi;
}

double knobOf(const ProductFact& fact, float normalized) {
    // Maps 0..1 linearly onto the knob's range: on a knob from 0 to 10, 0.25 is position 2.5.
    return fact.knobMin + static_cast<double>(normalized) * (fact.knobMax - fact.knobMin);
}

void handNumber(PluginHost& plugin, int index, double value) {
    if (!plugin.setParameterText(index, plainNumber(value, kHandedDecimals))) {
        throw ToolError("the plug-in did not take the number " + plainNumber(value, kHandedDecimals));
    }
}

// A value shown in another unit than the parameter's own (an Analog gain):
// a number in the display's unit, or for our knobs "knob N".
std::string setThroughDisplay(PluginHost& plugin, int index, const std::optional<ProductFact>& fact,
                              const std::string& unit, const std::string& text) {
    const std::string lo = displayAt(plugin, index, 0.0f), hi = displayAt(plugin, index, 1.0f);
    // Built before the text is read, because every usage error below ends with it.
    std::string takes = "it takes " + unit + " as shown, " + rangeText(lo, hi);
    if (fact && fact->knob) {
        takes = "it takes " + unit + " as shown, " + rangeText(lo, hi) + " with " +
                plugin.paramName(fact->bandFrequency) + " at " + plugin.paramDisplay(fact->bandFrequency) +
                " (to the nearest knob position), or a knob position written as 'knob " +
                plainNumber(fact->knobMin, kKnobDecimals) + "' to 'knob " + plainNumber(fact->knobMax, kKnobDecimals) +
                "'";
        const KnobText knob = readKnob(text);
        if (knob.named) {
            // The text was in the knob form but held no usable position, so it is not tried as a
            // quantity.
            if (!knob.position) throw UsageError("a knob position is written 'knob 5' or 'knob -2.5'; " + takes);
            // Rounding comes before the range check, so 10.004 on a knob that ends at 10 is
            // accepted as 10.
            const double position = std::round(*knob.position * 100.0) / 100.0;
            if (position < fact->knobMin || position > fact->knobMax) throw UsageError("out of range; " + takes);
            handNumber(plugin, index, position);
            return shownValue(plugin, index);
        }
    }
    const ReadQuantity read = readQuantity(text);
    if (!read.quantity) throw UsageError(read.problem + "; " + takes);
    // Only knobs have this ambiguity: "5" could mean 5 dB or knob 5. For other parameters a bare
    // number is taken in the display's unit.
    if (read.quantity->unit.empty() && fact && fact->knob) {
        throw UsageError("a number alone could be " + unit + " or a knob position: write '" + text + " " + unit +
                         "' or 'knob " + text + "'; " + takes);
    }
    if (!read.quantity->unit.empty() && !sameUnit(read.quantity->unit, unit)) throw UsageError("'" + read.quantity->unit + "' is not its unit; " + takes);
    // The sweep is made afresh for each setting, since another parameter may have changed what the
    // positions show.
    const auto runs = displayRuns(plugin, index);
    const auto found = searchDisplay(runs, read.quantity->value);
    if (!found) throw UsageError("out of range; " + takes);
    if (fact && fact->knob) {
        // A knob is set by its position number, rounded to 0.01: a found value of 0.4567 on a knob
        // from 0 to 10 becomes 4.57. Other parameters take the normalized value directly.
        handNumber(plugin, index, std::round(knobOf(*fact, *found) * 100.0) / 100.0);
    } else {
        plugin.setParameter(index, *found);
    }
    return shownValue(plugin, index);
}

std::string setNumber(PluginHost& plugin, int index, const std::optional<ProductFact>& fact, const std::string& text) {
    // The displays at both ends tell what kind of parameter this is and what range it has.
    const std::string loText = displayAt(plugin, index, 0.0f), hiText = displayAt(plugin, index, 1.0f);
    const auto lo = readDisplay(loText), hi = readDisplay(hiText);
    if (!lo || !hi) {
        // A display of words that is no list: the plug-in reads the text itself.
        if (!plugin.setParameterText(index, text)) throw UsageError("the plug-in does not take it");
        return shownValue(plugin, index);
    }
    const std::string label = plugin.paramLabel(index);
    // The unit in the display comes first, and the label serves only when the display is a bare
    // number.
    const std::string unit = lo->unit.empty() ? baseUnit(label) : lo->unit;
    // A display in a unit other than the label's is not the parameter's own value, so handing the
    // number over would set something else.
    if (!lo->unit.empty() && !sameUnit(baseUnit(label), lo->unit)) {
        return setThroughDisplay(plugin, index, fact, lo->unit, text);
    }
    const std::string range = rangeText(loText, hiText);
    const std::string takes = "it takes a number" + (unit.empty() ? std::string() : " in " + unit) +
                              (unit == "Hz" ? std::string(" (or kHz: '12.0 kHz', '12k')") : std::string()) + ", " +
                              range;
    const ReadQuantity read = readQuantity(text);
    if (!read.quantity) throw UsageError(read.problem + "; " + takes);
    const Quantity& q = *read.quantity;
    if (!q.unit.empty() && !sameUnit(q.unit, unit)) throw UsageError("'" + q.unit + "' is not its unit; " + takes);
    // A display may fall as the position rises, so the smaller end is worked out rather than
    // assumed to be at 0.
    const double least = std::min(lo->value, hi->value), most = std::max(lo->value, hi->value);
    // equalNumbers admits a value that misses an end only by floating-point rounding.
    if ((q.value < least && !equalNumbers(q.value, least)) || (q.value > most && !equalNumbers(q.value, most))) {
        throw UsageError("out of range; " + takes);
    }
    // Kept so that a value the plug-in misreads can be undone before the error is thrown.
    const float saved = plugin.getParameter(index);
    handNumber(plugin, index, q.value);
    // The plug-in's reading must be the value, to the display's last digit.
    const auto shown = readDisplay(plugin.paramDisplay(index));
    // Half a step of the last digit is what rounding may hide. With steps of 0.1, a request for
    // 2.34 passes when 2.3 is shown and fails when 2.5 is shown; the small extra term absorbs
    // floating-point error at exactly half a step.
    if (!shown || std::fabs(shown->value - q.value) > 0.5 * shown->resolution + 1e-9 * std::max(1.0, std::fabs(q.value))) {
        const std::string got = plugin.paramDisplay(index);
        plugin.setParameter(index, saved);
        throw ToolError("the plug-in read '" + text + "' as " + got);
    }
    return shownValue(plugin, index);
}

const char* sectionName(SettingSection s) { return s == SettingSection::Analog ? "Analog" : "Digital"; }

}  // namespace

// Tries findParameter, then the chunk's IDs, then an index, and returns the first that fits. What
// fits none of them ends in a UsageError, so the result is always usable as an index.
int findParameterReference(PluginHost& plugin, const std::string& reference) {
    if (const int index = plugin.findParameter(reference); index >= 0) return index;
    const auto ids = parameterIds(plugin);
    // A record's place in the chunk serves as the parameter's index, so records beyond numParams
    // are ignored.
    for (std::size_t i = 0; i < ids.size() && static_cast<int>(i) < plugin.numParams(); ++i) {
        if (ids[i] == reference) return static_cast<int>(i);
    }
    // Indices come after names and IDs, so a parameter whose name or ID is made of digits is still
    // found by it.
    if (isIndex(reference)) {
        const int index = std::stoi(reference);
        if (index < plugin.numParams()) return index;
        throw UsageError("there is no parameter " + reference + " (indices 0 to " +
                         std::to_string(plugin.numParams() - 1) + ")");
    }
    // Nothing is accepted from here on; a name or ID that differs only in letter case is merely
    // suggested in the error.
    for (int i = 0; i < plugin.numParams(); ++i) {
        const std::string candidate = plugin.paramName(i);
        if (lower(candidate) == lower(reference)) {
            throw UsageError("unknown parameter '" + reference + "' (did you mean '" + candidate + "'?)");
        }
    }
    for (const auto& id : ids) {
        if (lower(id) == lower(reference)) {
            throw UsageError("unknown parameter '" + reference + "' (did you mean '" + id + "'?)");
        }
    }
    throw UsageError("unknown parameter '" + reference + "' (a name, id or index as lumora-host info lists them)");
}

// An empty result means that the parameter is not a list, and setParameterFromText then treats it
// as a number.
std::vector<Entry> steppedEntries(PluginHost& plugin, int index) {
    const auto properties = plugin.parameterProperties(index);
    if (!properties) return {};
    std::vector<float> positions;
    if (properties->flags & kVstParameterIsSwitch) {
        positions = {0.0f, 1.0f};
    } else if (properties->flags & kVstParameterUsesIntegerMinMax) {
        const int lo = properties->minInteger, hi = properties->maxInteger;
        // An empty range would divide by zero below, and one of more than 65 positions is left to
        // be set as a number.
        if (hi <= lo || hi - lo > 64) return {};
        // A range of 2 to 6 gives the positions 0, 0.25, 0.5, 0.75 and 1.
        for (int i = lo; i <= hi; ++i) positions.push_back(static_cast<float>(i - lo) / static_cast<float>(hi - lo));
    }
    std::vector<Entry> entries;
    for (const float v : positions) entries.push_back({displayAt(plugin, index, v), v});
    return entries;
}

// Outputs are refused before anything is moved, since looking up the entries already sets the
// parameter to read its displays. The returned echo is the text that settingNotes later compares.
std::string setParameterFromText(PluginHost& plugin, int index, const std::string& text) {
    const auto fact = productFact(plugin, index);
    if (fact && fact->section == SettingSection::Output) {
        throw UsageError(plugin.paramName(index) +
                         " is an output: the plug-in writes it for the host's display, so it cannot be set");
    }
    if (const auto entries = steppedEntries(plugin, index); !entries.empty()) {
        setEntry(plugin, index, entries, text);
        // shownValue may add the label to the entry's text, so the echo has the same form that
        // settingNotes will read.
        return shownValue(plugin, index);
    }
    return setNumber(plugin, index, fact, text);
}

std::string shownValue(PluginHost& plugin, int index) {
    std::string text = plugin.paramDisplay(index);
    const std::string label = plugin.paramLabel(index);
    // Our plug-in puts the unit into the display; others leave it to the label.
    if (!label.empty() && text.find(label) == std::string::npos) text += " " + label;
    // The position comes from the parameter as it stands now, so it shows where a gain given in dB
    // actually landed.
    if (const auto fact = productFact(plugin, index); fact && fact->knob) {
        text += " (knob " + plainNumber(knobOf(*fact, plugin.getParameter(index)), kKnobDecimals) + ")";
    }
    return text;
}

// Reports two things: settings whose display has changed since their echo, and settings in the
// section that is not heard. It only reads the plug-in.
std::vector<std::string> settingNotes(PluginHost& plugin, const std::vector<AppliedSetting>& applied) {
    std::vector<std::string> notes;
    std::map<int, std::string> last;
    std::vector<int> order;
    for (const auto& a : applied) {
        // `order` keeps each parameter once, where it was first set, while `last` keeps its newest
        // echo, so setting a parameter twice does not count as a change.
        if (last.count(a.index) == 0) order.push_back(a.index);
        last[a.index] = a.echo;
    }
    for (const int index : order) {
        // For example, a gain set in dB shows another number once its band's frequency is moved,
        // although its knob stayed where it was.
        if (const std::string now = shownValue(plugin, index); now != last[index]) {
            notes.push_back("note: " + plugin.paramName(index) + " now shows " + now +
                            ", changed by a later setting (set a band's frequency before its gain in dB)");
        }
    }
    const int mode = productModeParameter(plugin);
    // Without a mode parameter there are no sections to compare.
    if (mode < 0) return notes;
    const std::string modeText = plugin.paramDisplay(mode);
    // Selecting Analog is not enough: at 96000 Hz the Digital section is heard, and the Analog
    // settings are the ones without effect.
    const bool analogHeard = modeText == "Analog" && analogRate(plugin.sampleRate());
    const SettingSection unheard = analogHeard ? SettingSection::Digital : SettingSection::Analog;
    std::string names;
    for (const int index : order) {
        const auto fact = productFact(plugin, index);
        // Parameters without product facts, or outside the unheard section, are left out of the
        // note.
        if (fact && fact->section == unheard) names += (names.empty() ? "" : ", ") + plugin.paramName(index);
    }
    if (names.empty()) return notes;
    std::string why = "while \"EQ Mode\" is " + modeText;
    // Here the rate is the cause, so the hint to change "EQ Mode" is dropped below: Analog is
    // already selected.
    if (modeText == "Analog" && !analogHeard) why = "at " + plainNumber(plugin.sampleRate(), 1) + " Hz, where the Digital section is heard";
    notes.push_back("note: " + names + ": " + sectionName(unheard) + " settings, which have no effect " + why +
                    (modeText == "Analog" && !analogHeard
                         ? std::string()
                         : std::string(" (--set \"EQ Mode=") + sectionName(unheard) + "\" selects them)"));
    return notes;
}

}  // namespace lumora
