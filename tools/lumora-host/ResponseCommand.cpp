// lumora-host response: the magnitude response in the current settings, as
// a table and a plot.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "BlockProcessor.h"
#include "Commands.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "OutputFiles.h"
#include "Response.h"
#include "Session.h"
#include "SvgPlot.h"

namespace lumora {

// Validates options and output paths first, then loads and configures the plug-in, applies the
// settings and measures between resume and suspend. The results become CSV text and, on request, a
// plot.
void responseCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = settingOptions();
    accepted.options.insert(accepted.options.end(),
                        {"rate", "block", "level", "method", "points", "from", "to", "table", "plot", "title"});
    const Arguments args(argv, accepted);
    if (args.positional().size() != 1) throw UsageError("response needs exactly one plug-in file");
    const bool force = args.flag("force");
    const std::string table = args.value("table"), plotPath = args.value("plot");
    if (!table.empty()) checkOutputPath(table, force);
    if (!plotPath.empty()) checkOutputPath(plotPath, force);

    const std::string method = args.value("method", "steps");
    if (method != "steps" && method != "sweep") throw UsageError("--method must be steps or sweep, not " + method);
    const double rate = args.number("rate", 48000.0, 8000.0, 384000.0);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));
    const double level = args.number("level", -20.0, -100.0, 0.0);
    // The upper limit of 0.45 times the rate, 21600 Hz at 48 kHz, stays below the 0.475 at which
    // measureSweep caps its sweep, so requested points lie inside it.
    const double from = args.number("from", 20.0, 1.0, rate * 0.45);
    // The lower limit is the start frequency, so a given end cannot reverse the range. At a rate
    // of 8000 the default end drops from 20000 to 3600 Hz.
    const double to = args.number("to", std::min(20000.0, rate * 0.45), from, rate * 0.45);
    // Stepped sines pay for every point with more audio, so their default is coarser: 61 points
    // from 20 to 20000 Hz are 20 per decade, 241 are 80. A sweep has the same length for any
    // count.
    const int points = static_cast<int>(args.integer("points", method == "steps" ? 61 : 241, 1, 2000));

    PluginHost plugin(args.positional()[0]);
    plugin.configure(rate, block);
    // The returned descriptions are kept for the notes under the plot title.
    const auto applied = applySettings(plugin, args, log);
    const std::string note = analogModeNote(plugin, rate, AnalogUse::IfSelected);
    if (!note.empty()) log << note << "\n";
    BlockProcessor processor(plugin, block);
    const auto frequencies = logFrequencies(from, to, points);
    std::vector<ResponsePoint> response;
    plugin.resume();
    // The lambda fills response by reference; the code below relies on it having finished.
    runOnAudioThread([&] {
        response = method == "steps" ? measureSteps(processor, rate, frequencies, level)
                                     : measureSweep(processor, rate, frequencies, level);
    });
    plugin.suspend();

    std::ostringstream csv;
    csv << "frequency_hz,left_db,right_db\n";
    bool channelsDiffer = false;
    for (const auto& p : response) {
        char row[96];
        std::snprintf(row, sizeof row, "%.2f,%.3f,%.3f\n", p.frequency, p.left, p.right);
        csv << row;
        // Written as a negated comparison so that NaN counts as a difference, as when both
        // channels are minus infinity. One point that differs by 0.01 dB or more is enough to
        // split the curves.
        channelsDiffer = channelsDiffer || !(std::fabs(p.left - p.right) < 0.01);
    }
    if (!table.empty()) {
        // A dash sends the table to the command's output instead of a file.
        if (table == "-") {
            out << csv.str();
        } else {
            writeTextFile(table, csv.str(), force);
        }
    }
    if (!plotPath.empty()) {
        Plot plot;
        plot.title = args.value("title", plugin.effectName() + ": magnitude response");
        char measured[160];
        std::snprintf(measured, sizeof measured, "%s at %.0f Hz, blocks of %d, input %.0f dBFS",
                      method == "steps" ? "stepped sines" : "swept sine", rate, block, level);
        std::string settings;
        for (const auto& setting : applied) settings += (settings.empty() ? "" : ", ") + setting;
        plot.notes = {settings.empty() ? "default settings" : settings, measured};
        if (!note.empty()) plot.notes.push_back(note);
        plot.yLabel = "Gain (dB)";
        // The axis covers at least 20 to 20000 Hz, so plots of narrower ranges share one scale; a
        // wider measurement extends it.
        plot.fromHz = std::min(20.0, from);
        plot.toHz = std::max(20000.0, to);
        // When the channels agree, this one curve stands for both and the right series, though
        // filled below, is left out of the plot.
        PlotSeries left{channelsDiffer ? "left" : "left and right", "#1f5fbf", {}, {}};
        PlotSeries right{"right", "#d0451b", {}, {}, true};
        for (const auto& p : response) {
            left.frequencies.push_back(p.frequency);
            left.levels.push_back(p.left);
            right.frequencies.push_back(p.frequency);
            right.levels.push_back(p.right);
        }
        plot.series.push_back(left);
        if (channelsDiffer) plot.series.push_back(right);
        fitLevelRange(plot, 6.0, 6.0, -60.0);
        writeTextFile(plotPath, renderSvg(plot), force);
    }
    // With neither a table nor a plot requested, the CSV is the command's output. For a dash the
    // table was printed above, so there is no path to report.
    if (table.empty() && plotPath.empty()) out << csv.str();
    if (!table.empty() && table != "-") out << "table: " << table << "\n";
    if (!plotPath.empty()) out << "plot:  " << plotPath << "\n";
}

}  // namespace lumora
