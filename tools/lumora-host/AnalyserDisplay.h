// What a host-drawn analyser display shows: it keeps the last value the
// plug-in announced for each parameter, and draws the curve page that
// "Page" names, that page's line and the "RMS" meter.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "PluginHost.h"
#include "Session.h"

namespace lumora {

constexpr int kCurvePoints = 96;

// Frequency of curve point j: 19 points every two octaves from 20 Hz.
double curvePointFrequency(int point);

// Parameter indices of the published display, found by name.
struct AnalyserLayout {
    int page = -1;
    std::array<std::array<int, kCurvePoints>, 2> curve{};
    std::array<int, 2> line{};
    int rms = -1;

    // ToolError when the plug-in does not publish a display.
    static AnalyserLayout find(PluginHost& plugin);
};

struct DisplayedCurve {
    int page = 0;  // 0 = A, 1 = B
    std::array<double, kCurvePoints> levels{};
    double line = -70.0;
    double rms = -90.0;
};

// Our plug-in's curve, in words for a plot: it is tilted around 1 kHz so that
// a spectrum falling by the tilt per octave draws flat; white noise rises by
// the tilt, pink noise by 3 dB an octave less.
std::string curveTiltNote();

// Curve points and lines span -70..-20 dB, the meter -90..0 dB.
double curveLevelDb(float normalized);
double rmsLevelDb(float normalized);
// The page a List("A", "B") value selects.
int pageOf(float normalized);

class HostDisplay {
public:
    HostDisplay(PluginHost& plugin, const AnalyserLayout& layout);

    // Takes the notifications the plug-in sent, in order.
    void receive(const std::vector<Notification>& notifications);
    DisplayedCurve current() const;

    long pageFlips() const { return pageFlips_; }
    long valuesReceived() const { return valuesReceived_; }
    // Values where the display and the plug-in's cells disagree.
    int mismatches(PluginHost& plugin) const;

    // The value of each parameter as the display knows it.
    const std::vector<float>& values() const { return values_; }

private:
    AnalyserLayout layout_;
    std::vector<float> values_;
    long pageFlips_ = 0;
    long valuesReceived_ = 0;
};

// Plays all of `source` through the plug-in (configured, its settings made)
// in blocks of `block` frames on an audio thread, the display following it
// from the values it reads first; `progress` shows a bar on a terminal.
HostDisplay followDisplay(PluginHost& plugin, const AnalyserLayout& layout, Source& source, int block,
                          bool progress);

// The plug-in's "Power" switch, which plays the input through unchanged when
// off: the dry reference of a display. ToolError when there is none.
int powerSwitch(PluginHost& plugin);

// The level of a curve point is a reading only between the display's ends:
// -70 and -20 dB are where the curve stops, whatever the level is.
bool onScale(double curveLevelDb);

}  // namespace lumora
