// lumora-host response: the magnitude (and phase) response in the current
// settings, or in several named sets of settings on one scale, as a table and
// a plot; with --analyser also what the plug-in's own analyser shows of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "AnalyserDisplay.h"
#include "BlockProcessor.h"
#include "Commands.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "OutputFiles.h"
#include "Response.h"
#include "Session.h"
#include "SvgPlot.h"

namespace lumora {

namespace {

// One curve of the plot: a name for the legend and the command line that
// sets it up (the settings before the first --curve, then its own).
struct CurveSetup {
    // Empty only when no --curve was given; curveSetups refuses an empty name from the user, so
    // the two cases cannot be confused.
    std::string name;
    // The plug-in path comes first, then options written as --name=value, ready to be parsed again
    // with settingOptions(). Users of a setup read the path back with settings.front().
    Args settings;
};

// Builds a complete command line for each curve from a copy of the common settings plus the
// curve's own, so a curve inherits nothing from the one before it. With --set A=1 --curve x --set
// B=2 --curve y --set C=3, x gets A=1 and B=2, while y gets A=1 and C=3.
std::vector<CurveSetup> curveSetups(const Arguments& args, const std::string& pluginPath) {
    const OptionTable setting = settingOptions();
    Args common{pluginPath};
    // Flags and single-valued options are looked up without regard to position, so a --load-state
    // that stands after a --curve still goes to every curve.
    for (const auto& flag : setting.flags) {
        if (args.flag(flag)) common.push_back("--" + flag);
    }
    for (const auto& option : setting.options) {
        if (args.has(option)) common.push_back("--" + option + "=" + args.value(option));
    }
    std::vector<CurveSetup> curves;
    // Walks the options in command-line order, because both the split between curves and the order
    // in which assignments are later applied depend on it.
    for (const auto& [option, value] : args.sequence()) {
        if (option == "curve") {
            if (value.empty()) throw UsageError("--curve needs a name for the legend");
            for (const auto& curve : curves) {
                if (curve.name == value) throw UsageError("two curves are named '" + value + "'");
            }
            // Once a curve exists nothing more is added to common, so each later copy starts from
            // the same settings.
            curves.push_back({value, common});
        } else if (std::find(setting.repeated.begin(), setting.repeated.end(), option) != setting.repeated.end()) {
            (curves.empty() ? common : curves.back().settings).push_back("--" + option + "=" + value);
        }
    }
    if (curves.empty()) curves.push_back({"", common});
    return curves;
}

// A CSV field: quoted when it holds a comma or a quote.
std::string csvField(const std::string& text) {
    if (text.find_first_of(",\"") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// What the plug-in's analyser shows of a curve's settings: its curve for
// pink noise minus its curve for the same noise with the plug-in off, and
// the response measured at the curve's own points.
struct AnalyserView {
    // Parallel vectors with one entry for each analyser point; response is NaN where the point
    // lies above what the sample rate carries.
    std::vector<double> frequencies, difference, response;
    // Largest and rms gap in dB between difference and response, taken over the compared points
    // only.
    double largest = 0.0, rms = 0.0;
    int compared = 0;
};

// Runs the noise through a freshly loaded plug-in, so neither the response measurement nor the
// other pass leaves state behind in it. The caller makes one pass with off false and one with off
// true; both get the same settings, block size and seed, so what the noise itself adds to the
// display drops out when the two curves are subtracted.
DisplayedCurve displayedFor(const Arguments& args, const CurveSetup& setup, double rate, int block, bool off) {
    PluginHost plugin(setup.settings.front());
    const auto layout = AnalyserLayout::find(plugin);
    plugin.configure(rate, block);
    std::ostringstream quiet;  // the settings were echoed once already
    applySettings(plugin, Arguments(setup.settings, settingOptions()), quiet);
    // Comes after the settings, so that neither a loaded state nor a --set can switch the power on
    // again.
    if (off) plugin.setParameter(powerSwitch(plugin), 0.0f);
    // openSource reads --rate, --level, --duration and --seed by itself. Its default rate has to
    // stay equal to the one in responseCommand, or the noise would be made for another rate than
    // the plug-in is configured for. The response command accepts no --signal, so the signal is
    // pink noise here.
    auto source = openSource(args, "", "pink", 8.0);
    return followDisplay(plugin, layout, *source, block, false).current();
}

}  // namespace

// Checks the options first, then measures curve after curve, and only then writes anything but the
// log. The table text, the agreement sentences and the plot are all built from the collected
// results, because whether the channels differ is decided over all curves together.
void responseCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = settingOptions();
    accepted.options.insert(accepted.options.end(), {"rate", "block", "level", "method", "points", "from", "to",
                                                     "table", "plot", "title", "duration", "seed"});
    accepted.repeated.push_back("curve");
    accepted.flags.insert(accepted.flags.end(), {"phase", "analyser"});
    const Arguments args(argv, accepted);
    if (args.positional().size() != 1) throw UsageError("response needs exactly one plug-in file");
    const bool force = args.flag("force");
    const std::string table = args.value("table"), plotPath = args.value("plot");
    // Output paths are checked before a plug-in is loaded, so a refused path costs no measuring
    // time.
    if (!table.empty()) checkOutputPath(table, force);
    if (!plotPath.empty()) checkOutputPath(plotPath, force);

    const std::string method = args.value("method", "steps");
    if (method != "steps" && method != "sweep") throw UsageError("--method must be steps or sweep, not " + method);
    const double rate = args.number("rate", 48000.0, 8000.0, 384000.0);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));
    const double level = args.number("level", -20.0, -100.0, 0.0);
    // Frequencies stop at 0.45 of the rate, a little below half of it: 21600 Hz at 48 kHz. At 8
    // kHz the limit is 3600 Hz, which then also becomes the default upper end.
    const double from = args.number("from", 20.0, 1.0, rate * 0.45);
    const double to = args.number("to", std::min(20000.0, rate * 0.45), from, rate * 0.45);
    // Stepped sines cost time for each point, at least 200 ms of audio and 1.5 s at 20 Hz, so
    // their default is coarser. The sweep reads all its points from one pass.
    const int points = static_cast<int>(args.integer("points", method == "steps" ? 61 : 241, 1, 2000));
    const bool withPhase = args.flag("phase"), withAnalyser = args.flag("analyser");
    if ((args.has("duration") || args.has("seed")) && !withAnalyser) {
        throw UsageError("--duration and --seed set the analyser's pink noise: they need --analyser");
    }
    const auto setups = curveSetups(args, args.positional()[0]);
    const bool named = !setups.front().name.empty();
    // The analyser's points go through the same method and level as the curve itself, so that both
    // sets of numbers are comparable.
    auto measure = [&](BlockProcessor& processor, const std::vector<double>& at) {
        return method == "steps" ? measureSteps(processor, rate, at, level)
                                 : measureSweep(processor, rate, at, level);
    };

    // Results of one curve; curves[c] belongs to setups[c], and the output code below relies on
    // that shared index.
    struct Measured {
        std::vector<std::string> applied;
        std::string note;
        std::vector<ResponsePoint> response;
        AnalyserView analyser;
    };
    std::vector<Measured> curves;
    std::string effectName;
    // Each curve gets its own plug-in instance, so settings of one curve cannot leak into the
    // next.
    for (const auto& setup : setups) {
        Measured m;
        PluginHost plugin(setup.settings.front());
        effectName = plugin.effectName();
        plugin.configure(rate, block);
        if (named) log << "curve " << setup.name << ":\n";
        m.applied = applySettings(plugin, Arguments(setup.settings, settingOptions()), log);
        m.note = analogModeNote(plugin, rate, AnalogUse::IfSelected);
        if (!m.note.empty()) log << m.note << "\n";
        if (withAnalyser) powerSwitch(plugin);  // fails before any work when there is no dry reference
        BlockProcessor processor(plugin, block);
        std::vector<ResponsePoint> atCurvePoints;
        plugin.resume();
        // The work must be finished when this call returns: the lambda holds references to locals,
        // and the plug-in is suspended right after it.
        runOnAudioThread([&] {
            m.response = measure(processor, logFrequencies(from, to, points));
            if (!withAnalyser) return;
            // The curve's points that the rate can carry (all of them at 48 kHz).
            std::vector<double> curveFrequencies;
            // Stops at the first point above the limit, which relies on the points rising in
            // frequency. The measured points are then a prefix of the analyser's, and index j
            // means the same point in both.
            for (int j = 0; j < kCurvePoints && curvePointFrequency(j) <= rate * 0.45; ++j) {
                curveFrequencies.push_back(curvePointFrequency(j));
            }
            atCurvePoints = measure(processor, curveFrequencies);
        });
        plugin.suspend();
        if (withAnalyser) {
            const DisplayedCurve wet = displayedFor(args, setup, rate, block, false);
            const DisplayedCurve dry = displayedFor(args, setup, rate, block, true);
            AnalyserView& view = m.analyser;
            double sumSquares = 0.0;
            for (int j = 0; j < kCurvePoints; ++j) {
                const auto point = static_cast<std::size_t>(j);
                const double difference = wet.levels[point] - dry.levels[point];
                // The two channels are averaged in dB, so +6 on the left and 0 on the right count
                // as +3. NaN marks a point that was not measured.
                const double response = point < atCurvePoints.size()
                                            ? 0.5 * (atCurvePoints[point].left + atCurvePoints[point].right)
                                            : std::numeric_limits<double>::quiet_NaN();
                view.frequencies.push_back(curvePointFrequency(j));
                view.difference.push_back(difference);
                view.response.push_back(response);
                // A point pinned at either end of the display's range says nothing.
                if (std::isnan(response) || !onScale(wet.levels[point]) || !onScale(dry.levels[point])) continue;
                view.largest = std::max(view.largest, std::fabs(difference - response));
                sumSquares += (difference - response) * (difference - response);
                ++view.compared;
            }
            // The test avoids dividing by zero when no point could be compared; the agreement
            // sentence prints the count next to the figures.
            view.rms = view.compared > 0 ? std::sqrt(sumSquares / view.compared) : 0.0;
        }
        curves.push_back(std::move(m));
    }

    std::ostringstream csv;
    csv << (named ? "curve," : "") << "frequency_hz,left_db,right_db"
        << (withPhase ? ",left_phase_deg,right_phase_deg" : "") << "\n";
    // One flag for all curves: a single point where the channels differ gives every curve a
    // separate right-hand line.
    bool channelsDiffer = false;
    for (std::size_t c = 0; c < curves.size(); ++c) {
        for (const auto& p : curves[c].response) {
            char row[160];
            if (withPhase) {
                std::snprintf(row, sizeof row, "%.2f,%.3f,%.3f,%.2f,%.2f\n", p.frequency, p.left, p.right,
                              p.leftPhase, p.rightPhase);
            } else {
                std::snprintf(row, sizeof row, "%.2f,%.3f,%.3f\n", p.frequency, p.left, p.right);
            }
            csv << (named ? csvField(setups[c].name) + "," : "") << row;
            // Written as a negated less-than so that a NaN difference, such as between two levels
            // of minus infinity, counts as different. A gap of 0.004 dB does not, one of 0.02 dB
            // does.
            channelsDiffer = channelsDiffer || !(std::fabs(p.left - p.right) < 0.01);
        }
    }
    if (withAnalyser) {
        // The analyser's view, with the response at the same points, in a
        // table of its own after a blank line.
        csv << "\n" << (named ? "curve," : "") << "analyser_point_hz,wet_minus_dry_db,response_db\n";
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const auto& view = curves[c].analyser;
            for (std::size_t j = 0; j < view.frequencies.size(); ++j) {
                char row[96];
                // A point above what the rate carries has no response to compare.
                if (std::isnan(view.response[j])) {
                    std::snprintf(row, sizeof row, "%.2f,%.3f,\n", view.frequencies[j], view.difference[j]);
                } else {
                    std::snprintf(row, sizeof row, "%.2f,%.3f,%.3f\n", view.frequencies[j], view.difference[j],
                                  view.response[j]);
                }
                csv << (named ? csvField(setups[c].name) + "," : "") << row;
            }
        }
    }
    if (!table.empty()) {
        if (table == "-") {
            out << csv.str();
        } else {
            writeTextFile(table, csv.str(), force);
        }
    }
    // Built ahead of the plot because the sentences appear both in its notes and at the end of the
    // printed output.
    std::vector<std::string> agreement;
    if (withAnalyser) {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const auto& view = curves[c].analyser;
            char line[200];
            std::snprintf(line, sizeof line,
                          "%s%sthe analyser's wet minus dry is within %.2f dB of the response (%.3f dB rms) over "
                          "%d of its %d points",
                          setups[c].name.c_str(), named ? ": " : "", view.largest, view.rms, view.compared,
                          kCurvePoints);
            agreement.push_back(line);
        }
    }
    if (!plotPath.empty()) {
        Plot plot;
        plot.title = args.value("title", effectName + (withPhase ? ": magnitude and phase response"
                                                                 : ": magnitude response"));
        char measured[160];
        std::snprintf(measured, sizeof measured, "%s at %.0f Hz, blocks of %d, input %.0f dBFS",
                      method == "steps" ? "stepped sines" : "swept sine", rate, block, level);
        for (std::size_t c = 0; c < curves.size(); ++c) {
            std::string settings;
            for (const auto& setting : curves[c].applied) settings += (settings.empty() ? "" : ", ") + setting;
            if (settings.empty()) settings = "default settings";
            plot.notes.push_back(named ? setups[c].name + ": " + settings : settings);
        }
        plot.notes.push_back(measured);
        if (withAnalyser) {
            plot.notes.push_back("dashed: the plug-in's analyser, pink noise with the settings minus pink noise "
                                 "with Power off");
            plot.notes.insert(plot.notes.end(), agreement.begin(), agreement.end());
        }
        for (const auto& m : curves) {
            // Curves often share the same note, so each distinct text is added once.
            if (!m.note.empty() && std::find(plot.notes.begin(), plot.notes.end(), m.note) == plot.notes.end()) {
                plot.notes.push_back(m.note);
            }
        }
        plot.yLabel = "Gain (dB)";
        // The axis covers at least 20 Hz to 20 kHz and widens only for a larger range: starting at
        // 10 Hz moves the left edge to 10, starting at 100 Hz leaves it at 20.
        plot.fromHz = std::min(20.0, from);
        plot.toHz = std::max(20000.0, to);
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const std::string& name = setups[c].name;
            // One colour per curve; its right channel dashed, in the same colour, where it differs.
            const char* colour = curves.size() == 1 && !withAnalyser ? curveColour(0) : curveColour(c);
            // For a curve named Warm, "left" gives "Warm, left" and an empty text gives just
            // "Warm"; without a name the text stands alone.
            auto label = [&](const char* what) {
                return name.empty() ? std::string(what) : what[0] ? name + ", " + what : name;
            };
            PlotSeries left{channelsDiffer ? label("left") : label(named ? "" : "left and right"), colour, {}, {}};
            // Only a lone curve without the analyser can spare a second colour for its right
            // channel.
            PlotSeries right{label("right"), curves.size() == 1 && !withAnalyser ? curveColour(1) : colour, {}, {},
                             true};
            // Phase lines carry no name, since the legend is drawn from the magnitude series
            // alone; the shared colours and dashes link the two panels.
            PlotSeries leftPhase{"", left.colour, {}, {}}, rightPhase{"", right.colour, {}, {}, true};
            for (const auto& p : curves[c].response) {
                left.frequencies.push_back(p.frequency);
                left.levels.push_back(p.left);
                right.frequencies.push_back(p.frequency);
                right.levels.push_back(p.right);
                leftPhase.frequencies.push_back(p.frequency);
                leftPhase.levels.push_back(p.leftPhase);
                rightPhase.frequencies.push_back(p.frequency);
                rightPhase.levels.push_back(p.rightPhase);
            }
            plot.series.push_back(left);
            if (channelsDiffer) plot.series.push_back(right);
            if (withPhase) {
                plot.phase.push_back(leftPhase);
                if (channelsDiffer) plot.phase.push_back(rightPhase);
            }
            if (withAnalyser) {
                const auto& view = curves[c].analyser;
                plot.series.push_back({label("analyser"), colour, view.frequencies, view.difference, true});
            }
        }
        // Needs all magnitude series in place, as it reads their levels, and must come before
        // renderSvg, which uses the limits it sets. The axis shows at least -6 to +6 dB and does
        // not go below -60.
        fitLevelRange(plot, 6.0, 6.0, -60.0);
        writeTextFile(plotPath, renderSvg(plot), force);
    }
    // With neither output named, the table goes to the standard result stream. A table of "-" was
    // already printed above and gets no path line below.
    if (table.empty() && plotPath.empty()) out << csv.str();
    for (const auto& line : agreement) out << line << "\n";
    if (!table.empty() && table != "-") out << "table: " << table << "\n";
    if (!plotPath.empty()) out << "plot:  " << plotPath << "\n";
}

}  // namespace lumora
