/*
 * Builds a plot as one SVG string and picks the level range it should show. renderSvg maps
 * frequency logarithmically and level linearly onto a fixed canvas, then appends background,
 * texts, grid, frame, curves and legend; SVG paints later elements over earlier ones, so the order
 * of the appends decides what stays visible. The mapping needs fromHz above zero and below toHz,
 * and minDb below maxDb. fitLevelRange reads the series and sets minDb and maxDb, so it belongs
 * after the series are filled in and before rendering.
 */
#include "SvgPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace lumora {

namespace {

constexpr double kWidth = 960, kHeight = 540;
constexpr double kLeft = 80, kRight = 30, kBottom = 70;

// Works in one pass into a new string, so the ampersands it inserts are not escaped again.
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

// The decimal separator must be a dot, because polyline points join x and y with a comma; this
// relies on the program staying in the C locale.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}

// %g drops trailing zeros: 50 gives "50", 2000 gives "2k" and 1500 gives "1.5k".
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

std::string renderSvg(const Plot& plot) {
    // The plot starts below the title and its lines of notes (two leave 70 pixels).
    const double top = 38.0 + 16.0 * static_cast<double>(std::max<std::size_t>(plot.notes.size(), 2));
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - top - kBottom;
    const double logFrom = std::log10(plot.fromHz), logTo = std::log10(plot.toHz);
    // Equal frequency ratios get equal widths: with 20 to 20000 Hz, 200 Hz lies a third of the way
    // along, at 80 + 850 / 3 = 363.33.
    auto x = [&](double hz) { return kLeft + (std::log10(hz) - logFrom) / (logTo - logFrom) * plotW; };
    // SVG's y grows downwards, so maxDb maps to the top edge. With -24 to 24 dB and two notes, 0
    // dB falls at 70 + 400 / 2 = 270.
    auto y = [&](double db) { return top + (plot.maxDb - db) / (plot.maxDb - plot.minDb) * plotH; };

    std::string svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" +
           number(kHeight) + "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
           "\" font-family=\"sans-serif\" font-size=\"13\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // The curves' group refers to this rectangle by its id "area"; the grid and labels are not
    // clipped.
    svg += "<defs><clipPath id=\"area\"><rect x=\"" + number(kLeft) + "\" y=\"" + number(top) + "\" width=\"" +
           number(plotW) + "\" height=\"" + number(plotH) + "\"/></clipPath></defs>\n";
    svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"28\" text-anchor=\"middle\" font-size=\"17\">" +
           escape(plot.title) + "</text>\n";
    for (std::size_t i = 0; i < plot.notes.size(); ++i) {
        svg += "<text x=\"" + number(kWidth / 2) + "\" y=\"" + number(48 + 16.0 * static_cast<double>(i)) +
               "\" text-anchor=\"middle\" fill=\"#444\">" + escape(plot.notes[i]) + "</text>\n";
    }

    // Frequency grid: 1-2-5 steps per decade, labelled; minor lines between.
    svg += "<g stroke=\"#ddd\" stroke-width=\"1\">\n";
    // Starts at the power of ten at or below fromHz: from 20 Hz the first decade is 10, whose own
    // line is skipped as out of range.
    for (double decade = std::pow(10.0, std::floor(logFrom)); decade <= plot.toHz; decade *= 10.0) {
        for (int m = 1; m <= 9; ++m) {
            const double hz = decade * m;
            // The 0.1% slack keeps lines at the very edges when pow or the repeated multiplication
            // is off by a rounding error.
            if (hz < plot.fromHz * 0.999 || hz > plot.toHz * 1.001) continue;
            const bool major = m == 1 || m == 2 || m == 5;
            svg += "<line x1=\"" + number(x(hz)) + "\" x2=\"" + number(x(hz)) + "\" y1=\"" + number(top) +
                   "\" y2=\"" + number(top + plotH) + "\"" + (major ? " stroke=\"#bbb\"" : "") + "/>\n";
        }
    }
    const double span = plot.maxDb - plot.minDb;
    // The limits are exclusive: the default range of 48 dB gets 6 dB steps, and so does one of
    // exactly 60.
    const double step = plot.gridStepDb > 0.0 ? plot.gridStepDb
                        : span > 60                 ? 10.0
                        : span > 24                 ? 6.0
                        : span > 12                 ? 3.0
                                                    : 1.0;
    // Begins at the first multiple of the step inside the range, so 0 dB gets a line whenever it
    // is in view: minDb -25 with step 6 starts at -24. The tiny margin saves the top line from
    // accumulated rounding.
    for (double db = std::ceil(plot.minDb / step) * step; db <= plot.maxDb + 1e-9; db += step) {
        svg += "<line x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + plotW) + "\" y1=\"" + number(y(db)) +
               "\" y2=\"" + number(y(db)) + "\"" + (std::fabs(db) < 1e-9 ? " stroke=\"#888\"" : "") + "/>\n";
    }
    svg += "</g>\n<g fill=\"#222\">\n";
    // Labels need a second pass because their group sets a fill instead of a stroke. Keep the
    // bounds equal to those of the grid loop, or labels and lines part ways.
    for (double decade = std::pow(10.0, std::floor(logFrom)); decade <= plot.toHz; decade *= 10.0) {
        for (const int m : {1, 2, 5}) {
            const double hz = decade * m;
            if (hz < plot.fromHz * 0.999 || hz > plot.toHz * 1.001) continue;
            svg += "<text x=\"" + number(x(hz)) + "\" y=\"" + number(top + plotH + 20) +
                   "\" text-anchor=\"middle\">" + frequencyLabel(hz) + "</text>\n";
        }
    }
    for (double db = std::ceil(plot.minDb / step) * step; db <= plot.maxDb + 1e-9; db += step) {
        char label[16];
        // Prints plain "0" where the sum left a tiny remainder or a negative zero.
        std::snprintf(label, sizeof label, "%g", std::fabs(db) < 1e-9 ? 0.0 : db);
        svg += "<text x=\"" + number(kLeft - 8) + "\" y=\"" + number(y(db) + 4) + "\" text-anchor=\"end\">" +
               label + "</text>\n";
    }
    svg += "<text x=\"" + number(kLeft + plotW / 2) + "\" y=\"" + number(kHeight - 22) +
           "\" text-anchor=\"middle\">Frequency (Hz)</text>\n";
    // The rotation turns the text about the translated point, so it stays centred on the plot's
    // height and reads upwards.
    svg += "<text transform=\"translate(22 " + number(top + plotH / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">" + escape(plot.yLabel) + "</text>\n";
    svg += "</g>\n";
    svg += "<rect x=\"" + number(kLeft) + "\" y=\"" + number(top) + "\" width=\"" + number(plotW) +
           "\" height=\"" + number(plotH) + "\" fill=\"none\" stroke=\"#444\"/>\n";

    svg += "<g clip-path=\"url(#area)\" fill=\"none\" stroke-width=\"2\" stroke-linejoin=\"round\">\n";
    for (const auto& series : plot.series) {
        std::string points;
        for (std::size_t i = 0; i < series.frequencies.size() && i < series.levels.size(); ++i) {
            // Off-scale values sit just past the edge, where the clip hides them.
            const double db = std::clamp(series.levels[i], plot.minDb - 10.0, plot.maxDb + 10.0);
            // Skips only NaN. Infinite levels were clamped above, so a level of minus infinity dB
            // draws as a plunge through the bottom edge. A skipped point leaves no gap: the line
            // joins its neighbours.
            if (!std::isfinite(series.levels[i]) && !std::isinf(series.levels[i])) continue;
            // Zero hertz has no place on a logarithmic axis.
            if (series.frequencies[i] <= 0.0) continue;
            points += number(x(series.frequencies[i])) + "," + number(y(db)) + " ";
        }
        svg += "<polyline stroke=\"" + series.colour + "\"" +
               (series.dashed ? " stroke-dasharray=\"8 5\"" : "") + " points=\"" + points + "\"/>\n";
    }
    svg += "</g>\n";

    double legendY = top + 18;
    for (const auto& series : plot.series) {
        // A series without a name is drawn but takes no legend row.
        if (series.name.empty()) continue;
        svg += "<line x1=\"" + number(kLeft + plotW - 190) + "\" x2=\"" + number(kLeft + plotW - 160) +
               "\" y1=\"" + number(legendY - 4) + "\" y2=\"" + number(legendY - 4) + "\" stroke=\"" +
               series.colour + "\" stroke-width=\"2\"" + (series.dashed ? " stroke-dasharray=\"8 5\"" : "") +
               "/>\n";
        svg += "<text x=\"" + number(kLeft + plotW - 152) + "\" y=\"" + number(legendY) + "\">" +
               escape(series.name) + "</text>\n";
        legendY += 18;
    }
    svg += "</svg>\n";
    return svg;
}

// Leaves at least 1 dB of room beyond the values before rounding outwards to whole steps. Levels
// from -30 to 5 with step 6, span 24 and floor -90 give -36 to 24. The floor is applied last, so
// it wins over both the values and -span.
void fitLevelRange(Plot& plot, double step, double span, double floorDb) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& series : plot.series) {
        for (const double v : series.levels) {
            // One infinite level would otherwise stretch the range without limit.
            if (!std::isfinite(v)) continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // No finite value was found, so the range is built around 0 dB.
    if (!std::isfinite(lo)) lo = hi = 0.0;
    plot.minDb = std::max(std::min(-span, std::floor((lo - 1.0) / step) * step), floorDb);
    plot.maxDb = std::max(span, std::ceil((hi + 1.0) / step) * step);
}

}  // namespace lumora
