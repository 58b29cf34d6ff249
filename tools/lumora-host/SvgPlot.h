// A frequency plot as a standalone SVG file: logarithmic frequency axis in
// Hz, level axis in dB, grid, labelled axes, a legend; optionally a second
// panel below with the phase in degrees on the same frequency axis.
#pragma once

#include <string>
#include <vector>

namespace lumora {

struct PlotSeries {
    std::string name;
    std::string colour;
    std::vector<double> frequencies;
    std::vector<double> levels;
    bool dashed = false;
};

struct Plot {
    std::string title;
    std::string yLabel = "Level (dB)";
    double fromHz = 20.0, toHz = 20000.0;
    double minDb = -24.0, maxDb = 24.0;
    double gridStepDb = 0.0;  // 0: chosen from the range
    std::vector<PlotSeries> series;
    std::vector<std::string> notes;  // lines of text under the title
    // Phase in degrees, -180..180, drawn in a panel of its own under the
    // levels when there is any; a jump of more than 180 degrees between two
    // points is a wrap, where the line breaks. Names go in the level
    // panel's legend, so these usually have none.
    std::vector<PlotSeries> phase;
};

// Colours that tell curves apart, in order, for the i-th of several.
const char* curveColour(std::size_t i);

std::string renderSvg(const Plot& plot);

// A level range covering the values in steps of `step` dB, at least
// [-span, +span] around 0 when `symmetric`, and no lower than `floorDb`.
void fitLevelRange(Plot& plot, double step, double span, double floorDb);

}  // namespace lumora
