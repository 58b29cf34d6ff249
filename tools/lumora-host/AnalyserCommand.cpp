// lumora-host analyser: runs audio through the plug-in while following its
// published display the way a host would, then writes what it shows.
#include <cstdio>
#include <sstream>

#include "AnalyserDisplay.h"
#include "BlockProcessor.h"
#include "Commands.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "OutputFiles.h"
#include "Session.h"
#include "SvgPlot.h"

namespace lumora {

// Works in three steps: check the arguments, stream the source through the plug-in while
// HostDisplay collects its notifications, then report from that collected state. Results go to
// out; notes and warnings go to log.
void analyserCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = withAudioOptions(settingOptions());
    accepted.options.insert(accepted.options.end(), {"table", "plot", "title"});
    const Arguments args(argv, accepted);
    const auto& positional = args.positional();
    if (positional.empty() || positional.size() > 2) {
        throw UsageError("analyser needs a plug-in file and at most one input file");
    }
    const bool force = args.flag("force");
    const std::string table = args.value("table"), plotPath = args.value("plot");
    // Output paths are checked before the plug-in is loaded, so an unusable one is found before
    // any audio has been processed.
    if (!table.empty()) checkOutputPath(table, force);
    if (!plotPath.empty()) checkOutputPath(plotPath, force);
    if (args.has("save-state")) checkOutputPath(args.value("save-state"), force);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));

    auto source = openSource(args, positional.size() == 2 ? positional[1] : "", "pink", 5.0);
    PluginHost plugin(positional[0]);
    // Throws if the plug-in lacks one of the display parameters, which ends the command before the
    // source is run.
    const auto layout = AnalyserLayout::find(plugin);
    // The plug-in runs at the source's own rate, and block is the most frames it is handed at
    // once.
    plugin.configure(source->sampleRate(), block);
    const auto applied = applySettings(plugin, args, log);
    const std::string note = analogModeNote(plugin, source->sampleRate(), AnalogUse::IfSelected);
    if (!note.empty()) log << note << "\n";
    BlockProcessor processor(plugin, block);
    // Built after the settings are applied, because its constructor reads the parameter values as
    // they stand. Built earlier, it would start from values the settings have since changed.
    HostDisplay display(plugin, layout);
    plugin.takeNotifications();  // what --set caused is already in the display
    plugin.resume();
    // The lambda works on this function's locals by reference, and the code after it relies on the
    // whole source having been played.
    runOnAudioThread([&] {
        std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
        // The bar is enabled only for sources longer than 20 seconds, for example more than 960000
        // frames at 48000 Hz, and not with the quiet flag.
        ProgressBar progress("analysing", source->frames(),
                             !args.flag("quiet") && source->frames() > static_cast<std::int64_t>(source->sampleRate() * 20));
        // The length is not tested here: the loop ends when read returns no frames. The last block
        // may be shorter than block, so n is what gets passed on.
        for (std::int64_t done = 0;;) {
            const int n = source->read(left.data(), right.data(), block);
            if (n <= 0) break;
            processor.processBlock(left.data(), right.data(), n);
            // Hosts hear of each value as it is sent; the display updates in that order.
            display.receive(plugin.takeNotifications());
            done += n;
            progress.update(done);
        }
    });
    plugin.suspend();
    // Picks up what was sent after the last drain in the loop; without it the final values could
    // be missing from the report.
    display.receive(plugin.takeNotifications());
    saveState(plugin, args);

    const DisplayedCurve curve = display.current();
    const char pageLetter = curve.page == 0 ? 'A' : 'B';
    const int lineIndex = layout.line[static_cast<std::size_t>(curve.page)];
    // Texts come from the plug-in's parameters, while the numbers come from what the display
    // received. The two agree only if every change was notified, which the mismatch count at the
    // end checks.
    const std::string lineText = plugin.paramDisplay(lineIndex);
    std::string rmsText = plugin.paramDisplay(layout.rms);
    // The meter's text carries no unit (its label does); "---" is silence.
    if (const std::string unit = plugin.paramLabel(layout.rms); !unit.empty() && rmsText != "---" &&
                                                                 rmsText.find(unit) == std::string::npos) {
        rmsText += " " + unit;
    }

    std::ostringstream csv;
    csv << "point,frequency_hz,level_db,display\n";
    // Points are numbered from 1 in the table but from 0 in the code, so the first row is point 1
    // at 20.00 Hz.
    for (int j = 0; j < kCurvePoints; ++j) {
        char row[128];
        // Only the visible page is listed; the other page's parameters may hold an older or
        // unfinished curve.
        const int index = layout.curve[static_cast<std::size_t>(curve.page)][static_cast<std::size_t>(j)];
        std::snprintf(row, sizeof row, "%d,%.2f,%.3f,%s\n", j + 1, curvePointFrequency(j),
                      curve.levels[static_cast<std::size_t>(j)], plugin.paramDisplay(index).c_str());
        csv << row;
    }
    char row[128];
    // The line and RMS rows leave the frequency field empty, which keeps four columns throughout.
    std::snprintf(row, sizeof row, "line,,%.3f,%s\nrms,,%.3f,%s\n", curve.line, lineText.c_str(), curve.rms,
                  rmsText.c_str());
    csv << row;

    if (!table.empty()) {
        // A table name of "-" means standard output rather than a file.
        if (table == "-") {
            out << csv.str();
        } else {
            writeTextFile(table, csv.str(), force);
        }
    }
    char summary[200];
    // Built once, since the plot's notes and the closing output both use it.
    std::snprintf(summary, sizeof summary, "page %c shown (%ld page flips, %ld values received); line %s; RMS %s",
                  pageLetter, display.pageFlips(), display.valuesReceived(), lineText.c_str(), rmsText.c_str());
    if (!plotPath.empty()) {
        Plot plot;
        plot.title = args.value("title", plugin.effectName() + ": analyser display");
        std::string caption = source->describe() + ", " +
                              std::to_string(static_cast<long long>(source->sampleRate())) + " Hz";
        for (const auto& setting : applied) caption += ", " + setting;
        plot.notes = {caption, summary};
        if (!note.empty()) plot.notes.push_back(note);
        // The axes match the display's scales: point index 95 lies at 20 * 2^10 = 20480 Hz, and
        // normalized 0 to 1 spans -70 to -20 dB.
        plot.fromHz = 20.0;
        plot.toHz = 20480.0;
        plot.minDb = -70.0;
        plot.maxDb = -20.0;
        plot.gridStepDb = 10.0;
        PlotSeries points{std::string("curve, page ") + pageLetter, "#1f5fbf", {}, {}};
        for (int j = 0; j < kCurvePoints; ++j) {
            points.frequencies.push_back(curvePointFrequency(j));
            points.levels.push_back(curve.levels[static_cast<std::size_t>(j)]);
        }
        // The line is the curve's mean from point 24 (107 Hz) to point 86 (9.87 kHz).
        PlotSeries line{"line", "#d0451b", {curvePointFrequency(23), curvePointFrequency(85)}, {curve.line, curve.line},
                        true};
        plot.series = {points, line};
        writeTextFile(plotPath, renderSvg(plot), force);
    }
    // With neither a table nor a plot asked for, the table is the result. A table sent to "-" was
    // already printed above and is not repeated.
    if (table.empty() && plotPath.empty()) out << csv.str();
    out << summary << "\n";
    // A mismatch is only a warning, because the files are already written and show what a host
    // would have shown.
    if (const int differing = display.mismatches(plugin); differing > 0) {
        log << "warning: " << differing << " values on the display differ from the plug-in's parameters\n";
    }
    // File names are reported last, after the writes have returned.
    if (!table.empty() && table != "-") out << "table: " << table << "\n";
    if (!plotPath.empty()) out << "plot:  " << plotPath << "\n";
}

}  // namespace lumora
