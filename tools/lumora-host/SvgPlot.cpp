/*
 * Draws a Plot as a self-contained SVG text, with a level panel and, if there are phase series, a
 * phase panel below it on the same frequency axis. renderSvg works out the layout, and Canvas
 * converts frequencies and values to pixels and appends elements to one string. What is appended
 * later is painted on top, so the order of the calls is the stacking order. The level limits are
 * used as they stand, so fitLevelRange has to run first when they should follow the data.
 * Frequencies are mapped by logarithm: the axis limits must be positive and different.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>

namespace lumora {

namespace {

constexpr double kWidth = 960, kHeight = 540;  // the size with two lines of notes and no phase panel
constexpr double kLeft = 80, kRight = 30, kBottom = 70;
// Leaves 850 pixels for the frequency axis; the left margin holds the axis numbers and the rotated
// label.
constexpr double kPlotW = kWidth - kLeft - kRight;
constexpr double kPhaseHeight = 190, kPanelGap = 24;

// Replaces each character once in a single pass, so the ampersand of an inserted entity is not
// escaped again. Titles, notes and series names come from the command line and could otherwise
// break the XML.
std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// Gives 500 for 500 Hz and 2k for 2000 Hz.
std::string frequencyLabel(double hz) {
    char text[32];
    if (hz >= 1000.0) {
        std::snprintf(text, sizeof text, "%gk", hz / 1000.0);
    } else {
        std::snprintf(text, sizeof text, "%g", hz);
    }
    return text;
}

}  // namespace

// Colours repeat after the sixth, so curve 6 looks like curve 0.
const char* curveColour(std::size_t i) {
    static const char* const colours[] = {"#1f5fbf", "#d0451b", "#2a8f3a", "#8e44ad", "#b07d00", "#148a99"};
    return colours[i % (sizeof colours / sizeof colours[0])];
}

namespace {

// One panel: a level axis from `lo` to `hi` over the plot's frequency axis.
struct Panel {
    // top and height are in pixels; lo, hi and step are in the unit of the axis, dB or degrees.
    double top, height, lo, hi, step;
    // The id must be unique within the picture, because lines() refers to the clip path by it.
    std::string label, clipId;
    bool frequencyLabels;
};

// Holds the frequency scale that both panels share; the vertical scale comes with the Panel passed
// to each call.
class Canvas {
public:
    explicit Canvas(const Plot& plot)
        : plot_(plot), logFrom_(std::log10(plot.fromHz)), logTo_(std::log10(plot.toHz)) {}

    // With an axis from 20 Hz to 20 kHz, 200 Hz lies one decade out of three along: 80 + 850 / 3 =
    // 363.33.
    double x(double hz) const { return kLeft + (std::log10(hz) - logFrom_) / (logTo_ - logFrom_) * kPlotW; }
    // SVG counts downwards, so hi maps to the top edge. With top 70, height 400 and a range of -6
    // to 6, 0 dB lands at 270.
    static double y(const Panel& p, double v) { return p.top + (p.hi - v) / (p.hi - p.lo) * p.height; }

    // Also defines the clip path that lines() uses, so a panel's curves depend on its grid being
    // written too.
    void grid(std::string& svg, const Panel& p) const {
        svg += "<defs><clipPath id=\"" + p.clipId + "\"><rect x=\"" + number(kLeft) + "\" y=\"" + number(p.top) +
               "\" width=\"" + number(kPlotW) + "\" height=\"" + number(p.height) + "\"/></clipPath></defs>\n";
        // Frequency grid: 1-2-5 steps per decade, labelled; minor lines between.
        svg += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
        forEachDecadeStep({1, 2, 3, 4, 5, 6, 7, 8, 9}, [&](double hz, int m) {
            const bool major = m == 1 || m == 2 || m == 5;
            svg += "<line x1=\"" + number(x(hz)) + "\" x2=\"" + number(x(hz)) + "\" y1=\"" + number(p.top) +
                   "\" y2=\"" + number(p.top + p.height) + "\"" + (major ? " stroke=\"#bbb\"" : "") + "/>\n";
        });
        // Starts at the first multiple of the step inside the range, so with lo -7 and step 3 the
        // first line is -6. The small tolerance keeps the top line when repeated addition
        // overshoots slightly.
        for (double v = std::ceil(p.lo / p.step) * p.step; v <= p.hi + 1e-9; v += p.step) {
            svg += "<line x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + kPlotW) + "\" y1=\"" + number(y(p, v)) +
                   "\" y2=\"" + number(y(p, v)) + "\"" + (std::fabs(v) < 1e-9 ? " stroke=\"#888\"" : "") + "/>\n";
        }
        svg += "</g>\n<g fill=\"#222\">\n";
        if (p.frequencyLabels) {
            forEachDecadeStep({1, 2, 5}, [&](double hz, int) {
                svg += "<text x=\"" + number(x(hz)) + "\" y=\"" + number(p.top + p.height + 20) +
                       "\" text-anchor=\"middle\">" + frequencyLabel(hz) + "</text>\n";
            });
        }
        for (double v = std::ceil(p.lo / p.step) * p.step; v <= p.hi + 1e-9; v += p.step) {
            char label[16];
            // Values next to zero are printed as plain 0; rounding up from a small negative number
            // would otherwise give -0.
            std::snprintf(label, sizeof label, "%g", std::fabs(v) < 1e-9 ? 0.0 : v);
            svg += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(y(p, v) + 4) + "\" text-anchor=\"end\">" +
                   label + "</text>\n";
        }
        svg += "<text transform=\"translate(22 " + number(p.top + p.height / 2) +
               ") rotate(-90)\" text-anchor=\"middle\">" + escape(p.label) + "</text>\n";
        svg += "</g>\n";
        svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(p.top) + "\" width=\"" + number(kPlotW) +
               "\" height=\"" + number(p.height) + "\" fill=\"none\" stroke=\"#444\"/>\n";
    }

    // The series as polylines; with `wraps`, a new line starts wherever two
    // neighbours are more than 180 apart (a phase wrapping round).
    void lines(std::string& svg, const Panel& p, const std::vector<PlotSeries>& series, bool wraps) const {
        svg += "<g clip-path=\"url(#" + p.clipId + ")\" fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
        for (const auto& s : series) {
            std::vector<std::string> runs(1);
            double previous = std::numeric_limits<double>::quiet_NaN();
            // Stops at the shorter of the two vectors. A NaN level or a frequency that has no
            // logarithm is skipped, and the line then joins the points on either side.
            for (std::size_t i = 0; i < s.frequencies.size() && i < s.levels.size(); ++i) {
                const double v = s.levels[i];
                if (std::isnan(v) || s.frequencies[i] <= 0.0) continue;
                // Going from 170 to -175 degrees is a step of 345, so a new line begins instead of
                // a stroke across the whole panel. The first point compares with NaN, which is
                // false, and stays in the first run.
                if (wraps && std::fabs(v - previous) > 180.0 && !runs.back().empty()) runs.emplace_back();
                previous = v;
                // Off-scale values sit just past the edge, where the clip hides them.
                const double shown = std::clamp(v, p.lo - 10.0, p.hi + 10.0);
                runs.back() += number(x(s.frequencies[i])) + "," + number(y(p, shown)) + " ";
            }
            for (const auto& points : runs) {
                svg += "<polyline stroke=\"" + s.colour + "\"" + (s.dashed ? " stroke-dasharray=\"8 5\"" : "") +
                       " points=\"" + points + "\"/>\n";
            }
        }
        svg += "</g>\n";
    }

    // Named series, top right inside the panel, on a white ground wide
    // enough for the longest name.
    static void legend(std::string& svg, const Panel& p, const std::vector<PlotSeries>& series) {
        std::size_t longest = 0, named = 0;
        for (const auto& s : series) {
            if (s.name.empty()) continue;
            longest = std::max(longest, s.name.size());
            ++named;
        }
        if (named == 0) return;
        // Estimates 7 pixels per character plus 50 for the line sample and margins: "left and
        // right" with 14 characters gives 148.
        const double width = 50.0 + 7.0 * static_cast<double>(longest);
        const double left = kLeft + kPlotW - width - 8.0;
        svg += "<rect x=\"" + number(left) + "\" y=\"" + number(p.top + 6) + "\" width=\"" + number(width) +
               "\" height=\"" + number(8.0 + 18.0 * static_cast<double>(named)) +
               "\" fill=\"white\" fill-opacity=\"0.85\" stroke=\"#bbb\"/>\n";
        double row = p.top + 24;
        for (const auto& s : series) {
            if (s.name.empty()) continue;
            svg += "<line x1=\"" + number(left + 8) + "\" x2=\"" + number(left + 38) + "\" y1=\"" + number(row - 4) +
                   "\" y2=\"" + number(row - 4) + "\" stroke=\"" + s.colour + "\" stroke-width=\"2\"" +
                   (s.dashed ? " stroke-dasharray=\"8 5\"" : "") + "/>\n";
            svg += "<text x=\"" + number(left + 46) + "\" y=\"" + number(row) + "\">" + escape(s.name) + "</text>\n";
            row += 18;
        }
    }

private:
    template <typename Visit>
    void forEachDecadeStep(std::initializer_list<int> steps, Visit visit) const {
        // Begins at the power of ten at or below the left edge. From 20 Hz to 20 kHz with steps 1,
        // 2 and 5, 10 is skipped, 20 to 20000 are visited and 50000 is skipped.
        for (double decade = std::pow(10.0, std::floor(logFrom_)); decade <= plot_.toHz; decade *= 10.0) {
            for (const int m : steps) {
                const double hz = decade * m;
                // The tolerance of a thousandth keeps a line that falls exactly on an edge despite
                // rounding.
                if (hz < plot_.fromHz * 0.999 || hz > plot_.toHz * 1.001) continue;
                visit(hz, m);
            }
        }
    }

    // A reference, so the Plot must outlive the Canvas.
    const Plot& plot_;
    double logFrom_, logTo_;
};

// A positive step set in the plot wins; otherwise it grows with the range. The limits are
// exclusive: a span of 12 dB still gets lines every 1 dB, a span of 18 gets 3 and a span of 72
// gets 10.
double levelStep(const Plot& plot) {
    const double span = plot.maxDb - plot.minDb;
    return plot.gridStepDb > 0.0 ? plot.gridStepDb
           : span > 60           ? 10.0
           : span > 24           ? 6.0
           : span > 12           ? 3.0
                                 : 1.0;
}

}  // namespace

std::string renderSvg(const Plot& plot) {
    // The plot starts below the title and its lines of notes (two leave 70 pixels).
    const double top = 38.0 + 16.0 * static_cast<double>(std::max<std::size_t>(plot.notes.size(), 2));
    const bool withPhase = !plot.phase.empty();
    // More notes make the picture taller, not the level panel smaller.
    const double levelsHeight = kHeight - 70.0 - kBottom;
    // Two notes give 70 + 400 + 70 = 540 pixels; a phase panel adds 214.
    const double height = top + levelsHeight + kBottom + (withPhase ? kPhaseHeight + kPanelGap : 0.0);
    // Only the lowest panel carries frequency labels, so the level panel gives them up when phase
    // is drawn below it.
    const Panel levels{top, levelsHeight, plot.minDb, plot.maxDb, levelStep(plot), plot.yLabel, "levels", !withPhase};
    const Panel phase{levels.top + levels.height + kPanelGap, kPhaseHeight, -180.0, 180.0, 90.0, "Phase (degrees)",
                      "phase", true};
    const Canvas canvas(plot);

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" + number(height) +
           "\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"17\">" +
           escape(plot.title) + "</text>\n";
    for (std::size_t i = 0; i < plot.notes.size(); ++i) {
        svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"" + number(48 + 16.0 * static_cast<double>(i)) +
               "\" text-anchor=\"middle\" fill=\"#444\">" + escape(plot.notes[i]) + "</text>\n";
    }
    canvas.grid(svg, levels);
    canvas.lines(svg, levels, plot.series, false);
    if (withPhase) {
        canvas.grid(svg, phase);
        canvas.lines(svg, phase, plot.phase, true);
    }
    svg += "<text x=\"" + number(kLeft + kPlotW / 2) + "\" y=\"" + number(height - 22) +
           "\" text-anchor=\"middle\" fill=\"#222\">Frequency (Hz)</text>\n";
    // Written after the curves so that its white ground covers them.
    Canvas::legend(svg, levels, plot.series);
    svg += "</svg>\n";
    return svg;
}

// Sets the level axis from the finite values in plot.series, with 1 dB to spare on each side and
// rounded outwards to multiples of step. With step and span 6, levels from -8.2 to 3.1 give an
// axis from -12 to 6. A lowest level of -90 would ask for -96 but stops at a floorDb of -60, and
// whatever lies below is clipped.
void fitLevelRange(Plot& plot, double step, double span, double floorDb) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& series : plot.series) {
        for (const double v : series.levels) {
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // With no finite level at all the range starts from 0, so it ends up at least span wide in
    // both directions instead of infinite.
    if (!std::isfinite(lo)) lo = hi = 0.0;
    plot.minDb = std::max(std::min(-span, std::floor((lo - 1.0) / step) * step), floorDb);
    plot.maxDb = std::max(span, std::ceil((hi + 1.0) / step) * step);
}

}  // namespace lumora
