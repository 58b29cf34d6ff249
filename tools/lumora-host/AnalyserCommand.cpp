// lumora-host analyser: runs audio through the plug-in while following its
// published display the way a host would, then writes what it shows; with
// --dry also what it shows for the same audio with the plug-in off.
#include <cstdio>
#include <optional>
#include <sstream>

#include "AnalyserDisplay.h"
#include "Commands.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "OutputFiles.h"
#include "Session.h"
#include "SvgPlot.h"

namespace lumora {

// Follows one pass of audio through a HostDisplay and reports from it: the curve, line and RMS
// numbers come from the values the display received, while their texts are asked of the plug-in
// after the run. The same CSV text serves the table file and standard output; the plot is built
// from the same curve.
void analyserCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = withAudioOptions(settingOptions());
    // The table, plot and title options take a value, whereas dry is a bare switch, so they go
    // into separate lists.
    accepted.options.insert(accepted.options.end(), {"table", "plot", "title"});
    accepted.flags.push_back("dry");
    const Arguments args(argv, accepted);
    const auto& positional = args.positional();
    if (positional.empty() || positional.size() > 2) {
        throw UsageError("analyser needs a plug-in file and at most one input file");
    }
    const bool force = args.flag("force");
    const std::string table = args.value("table"), plotPath = args.value("plot");
    // Output paths are checked before the plug-in is loaded, so one that is turned down ends the
    // command before any audio is processed.
    if (!table.empty()) checkOutputPath(table, force);
    if (!plotPath.empty()) checkOutputPath(plotPath, force);
    if (args.has("save-state")) checkOutputPath(args.value("save-state"), force);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));
    const std::string input = positional.size() == 2 ? positional[1] : "";

    auto source = openSource(args, input, "pink", 5.0);
    PluginHost plugin(positional[0]);
    // Finding the layout first makes a plug-in without the display parameters fail here with a
    // ToolError, before it is configured or played.
    const auto layout = AnalyserLayout::find(plugin);
    plugin.configure(source->sampleRate(), block);
    const auto applied = applySettings(plugin, args, log);
    const std::string note = analogModeNote(plugin, source->sampleRate(), AnalogUse::IfSelected);
    if (!note.empty()) log << note << "\n";

    // The dry reference: a second instance with the same settings, switched
    // off, fed the same audio (a generated signal repeats from its seed).
    std::optional<DisplayedCurve> dry;
    if (args.flag("dry")) {
        // This instance lives only inside the block, so it is gone before the main run starts. The
        // order matters: Power is set to 0 after the settings are applied, so that a Power setting
        // among the arguments cannot switch it back on.
        PluginHost off(positional[0]);
        const int power = powerSwitch(off);
        off.configure(source->sampleRate(), block);
        // The settings were already logged for the main instance, so the second round of messages
        // goes into a stream nobody reads.
        std::ostringstream quiet;
        applySettings(off, args, quiet);
        off.setParameter(power, 0.0f);
        log << "dry: " << off.paramName(power) << " = " << off.paramDisplay(power) << "\n";
        // Following a display reads its source to the end, so the dry run opens its own and leaves
        // the first untouched for the main run.
        auto again = openSource(args, input, "pink", 5.0);
        dry = followDisplay(off, AnalyserLayout::find(off), *again, block, false).current();
    }

    // The state is saved after this call, so it is the plug-in's state at the end of the audio.
    const HostDisplay display = followDisplay(plugin, layout, *source, block, !args.flag("quiet"));
    saveState(plugin, args);

    const DisplayedCurve curve = display.current();
    const char pageLetter = curve.page == 0 ? 'A' : 'B';
    const int lineIndex = layout.line[static_cast<std::size_t>(curve.page)];
    const std::string lineText = plugin.paramDisplay(lineIndex);
    std::string rmsText = plugin.paramDisplay(layout.rms);
    // The meter's text carries no unit (its label does); "---" is silence.
    if (const std::string unit = plugin.paramLabel(layout.rms); !unit.empty() && rmsText != "---" &&
                                                                 rmsText.find(unit) == std::string::npos) {
        // The unit is added only if the text lacks it: with the label dB, "-18.2" becomes "-18.2
        // dB", while a text already holding dB stays as it is.
        rmsText += " " + unit;
    }

    std::ostringstream csv;
    csv << "point,frequency_hz,level_db,display" << (dry ? ",dry_level_db,wet_minus_dry_db" : "") << "\n";
    for (int j = 0; j < kCurvePoints; ++j) {
        char row[160];
        const auto point = static_cast<std::size_t>(j);
        // The parameters are those of the page shown last, the page curve.levels was taken from,
        // so the number and the text in a row belong to the same point.
        const int index = layout.curve[static_cast<std::size_t>(curve.page)][point];
        int length = std::snprintf(row, sizeof row, "%d,%.2f,%.3f,%s", j + 1, curvePointFrequency(j),
                                   curve.levels[point], plugin.paramDisplay(index).c_str());
        // snprintf returns the length the full text needs, which can exceed the buffer. The dry
        // columns are appended only when the row fitted, so row + length stays inside the array.
        if (dry && length > 0 && static_cast<std::size_t>(length) < sizeof row) {
            // A positive difference means the plug-in raised the level: -30 dB wet against -33 dB
            // dry gives -33.000,3.000.
            std::snprintf(row + length, sizeof row - static_cast<std::size_t>(length), ",%.3f,%.3f",
                          dry->levels[point], curve.levels[point] - dry->levels[point]);
        }
        csv << row << "\n";
    }
    char row[128];
    // These two rows leave the frequency column empty because neither value belongs to a single
    // point.
    std::snprintf(row, sizeof row, "line,,%.3f,%s\nrms,,%.3f,%s\n", curve.line, lineText.c_str(), curve.rms,
                  rmsText.c_str());
    csv << row;

    if (!table.empty()) {
        if (table == "-") {
            out << csv.str();
        } else {
            writeTextFile(table, csv.str(), force);
        }
    }
    char summary[200];
    std::snprintf(summary, sizeof summary, "page %c shown (%ld page flips, %ld values received); line %s; RMS %s",
                  pageLetter, display.pageFlips(), display.valuesReceived(), lineText.c_str(), rmsText.c_str());
    if (!plotPath.empty()) {
        Plot plot;
        plot.title = args.value("title", plugin.effectName() + ": analyser display");
        std::string caption = source->describe() + ", " +
                              std::to_string(static_cast<long long>(source->sampleRate())) + " Hz";
        for (const auto& setting : applied) caption += ", " + setting;
        char shownAs[200];
        std::snprintf(shownAs, sizeof shownAs,
                      "the curve as a host display shows it at the end (%ld curve updates); mean level %s, "
                      "RMS %s",
                      display.pageFlips(), lineText.c_str(), rmsText.c_str());
        plot.notes = {caption, curveTiltNote(), shownAs};
        if (!note.empty()) plot.notes.push_back(note);
        // The frequency axis spans ten octaves, 20 * 2^10 = 20480, and the level axis from -70 to
        // -20 dB is the full range curveLevelDb can give for normalized values from 0 to 1.
        plot.fromHz = 20.0;
        plot.toHz = 20480.0;
        plot.minDb = -70.0;
        plot.maxDb = -20.0;
        plot.gridStepDb = 10.0;
        plot.yLabel = "Level, tilted (dB)";
        // Turns a displayed curve into a plot series with one frequency and one level per point,
        // so the wet and dry curves share the same frequencies.
        auto points = [&](const DisplayedCurve& shown, const std::string& name, const char* colour, bool dashed) {
            PlotSeries series{name, colour, {}, {}, dashed};
            for (int j = 0; j < kCurvePoints; ++j) {
                series.frequencies.push_back(curvePointFrequency(j));
                series.levels.push_back(shown.levels[static_cast<std::size_t>(j)]);
            }
            return series;
        };
        plot.series.push_back(points(curve, dry ? "output (wet)" : "output", curveColour(0), false));
        if (dry) plot.series.push_back(points(*dry, "input (dry: Power off)", "#777", true));
        // The line is the curve's mean from point 24 (107 Hz) to point 86 (9.87 kHz).
        plot.series.push_back({"mean level, 107 Hz to 9.87 kHz", curveColour(1),
                               {curvePointFrequency(23), curvePointFrequency(85)}, {curve.line, curve.line}, true});
        writeTextFile(plotPath, renderSvg(plot), force);
    }
    // Without a table or a plot the CSV is the result and goes to standard output. A table of "-"
    // was already written there above, and a plot alone prints only the summary.
    if (table.empty() && plotPath.empty()) out << csv.str();
    out << summary << "\n";
    // A difference is only warned about; the table and plot above keep the values the display
    // received.
    if (const int differing = display.mismatches(plugin); differing > 0) {
        log << "warning: " << differing << " values on the display differ from the plug-in's parameters\n";
    }
    // A table sent to standard output has no file to name.
    if (!table.empty() && table != "-") out << "table: " << table << "\n";
    if (!plotPath.empty()) out << "plot:  " << plotPath << "\n";
}

}  // namespace lumora
