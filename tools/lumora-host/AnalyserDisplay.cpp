/*
 * Rebuilds what a host's display of the analyser shows, using only the parameter values the
 * plug-in publishes. AnalyserLayout finds the parameters by name, HostDisplay keeps a copy of
 * every parameter value and updates it from notifications, and its current() turns the page being
 * shown into decibels. followDisplay ties these together: it creates the display, plays a source
 * through the plug-in block by block and hands over the notifications after each block. The small
 * conversion functions set the scales that both the display and the plot rely on.
 */
#include "AnalyserDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BlockProcessor.h"
#include "Errors.h"
#include "engine/CurveComputation.h"

using namespace veltra;

namespace lumora {

// Points count from 0 and 19 steps make two octaves: point 0 is 20 Hz, point 19 is 80 Hz and point
// 38 is 320 Hz.
double curvePointFrequency(int point) { return 20.0 * std::pow(2.0, 2.0 * point / 19.0); }

AnalyserLayout AnalyserLayout::find(PluginHost& plugin) {
    AnalyserLayout layout;
    std::vector<std::string> names;
    for (int i = 0; i < plugin.numParams(); ++i) names.push_back(plugin.paramName(i));
    // The match is exact and the first hit wins. A missing name throws, so a returned layout has
    // every index filled in.
    auto index = [&](const std::string& name) {
        const auto it = std::find(names.begin(), names.end(), name);
        if (it == names.end()) {
            throw ToolError(plugin.path() + " publishes no analyser display (no parameter named \"" + name + "\")");
        }
        return static_cast<int>(it - names.begin());
    };
    layout.page = index("Page");
    for (int page = 0; page < 2; ++page) {
        const char letter = page == 0 ? 'A' : 'B';
        for (int j = 0; j < kCurvePoints; ++j) {
            layout.curve[static_cast<std::size_t>(page)][static_cast<std::size_t>(j)] =
                index("Curve " + std::string(1, letter) + std::to_string(j + 1));
        }
        layout.line[static_cast<std::size_t>(page)] = index(std::string("Line ") + letter);
    }
    layout.rms = index("RMS");
    return layout;
}

std::string curveTiltNote() {
    // Pink noise has equal power per octave, so its density falls by
    // 10 log10(2) dB (3.01 dB) an octave.
    constexpr double tilt = CurveComputation::kTiltDbPerOctave;
    // White noise has a flat density and rises by the whole tilt; pink noise loses 3.01 dB of it
    // per octave.
    const double pinkRise = tilt - 10.0 * std::log10(2.0);
    char text[200];
    std::snprintf(text, sizeof text,
                  "the curve is tilted by %+.1f dB per octave around 1 kHz: white noise rises %.1f dB per octave, "
                  "pink noise %.1f dB",
                  tilt, tilt, pinkRise);
    return text;
}

// The normalized range covers 50 dB: 0 is -70 dB, 0.5 is -45 dB and 1 is -20 dB.
double curveLevelDb(float normalized) { return -70.0 + 50.0 * static_cast<double>(normalized); }
// The meter has a wider scale than the curve: 0 is -90 dB and 1 is 0 dB.
double rmsLevelDb(float normalized) { return -90.0 + 90.0 * static_cast<double>(normalized); }

int pageOf(float normalized) {
    // The position rule of a two-entry list: B from 0.49995 upward.
    return std::fma(normalized, 2.0f, 0.0001f) >= 1.0f ? 1 : 0;
}

HostDisplay::HostDisplay(PluginHost& plugin, const AnalyserLayout& layout) : layout_(layout) {
    // A display starts from the values it reads when it opens.
    for (int i = 0; i < plugin.numParams(); ++i) values_.push_back(plugin.getParameter(i));
}

void HostDisplay::receive(const std::vector<Notification>& notifications) {
    for (const auto& n : notifications) {
        if (n.index < 0 || n.index >= static_cast<int>(values_.size())) continue;
        // The comparison needs the old value, so it comes before the overwrite. A page value sent
        // again without changing page counts as received but not as a flip.
        if (n.index == layout_.page && pageOf(n.value) != pageOf(values_[static_cast<std::size_t>(n.index)])) {
            ++pageFlips_;
        }
        values_[static_cast<std::size_t>(n.index)] = n.value;
        ++valuesReceived_;
    }
}

DisplayedCurve HostDisplay::current() const {
    DisplayedCurve curve;
    curve.page = pageOf(values_[static_cast<std::size_t>(layout_.page)]);
    const auto page = static_cast<std::size_t>(curve.page);
    // Only the page being shown is read; values stored for the other page have no effect until the
    // page value changes.
    for (std::size_t j = 0; j < kCurvePoints; ++j) {
        curve.levels[j] = curveLevelDb(values_[static_cast<std::size_t>(layout_.curve[page][j])]);
    }
    curve.line = curveLevelDb(values_[static_cast<std::size_t>(layout_.line[page])]);
    curve.rms = rmsLevelDb(values_[static_cast<std::size_t>(layout_.rms)]);
    return curve;
}

int HostDisplay::mismatches(PluginHost& plugin) const {
    int count = 0;
    for (int i = 0; i < static_cast<int>(values_.size()); ++i) {
        // The comparison is exact and covers every parameter, settings included, so one change
        // without a notification counts as a mismatch.
        if (plugin.getParameter(i) != values_[static_cast<std::size_t>(i)]) ++count;
    }
    return count;
}

HostDisplay followDisplay(PluginHost& plugin, const AnalyserLayout& layout, Source& source, int block,
                          bool progress) {
    BlockProcessor processor(plugin, block);
    HostDisplay display(plugin, layout);
    plugin.takeNotifications();  // what the settings caused is already in the display
    plugin.resume();
    runOnAudioThread([&] {
        std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
        // The progress bar is enabled only for sources longer than 20 seconds, and only if the
        // caller wants it.
        ProgressBar bar("analysing", source.frames(),
                        progress && source.frames() > static_cast<std::int64_t>(source.sampleRate() * 20));
        for (std::int64_t done = 0;;) {
            const int n = source.read(left.data(), right.data(), block);
            if (n <= 0) break;
            // Only the n frames just read are processed, so a shorter last block does not replay
            // leftovers in the buffers.
            processor.processBlock(left.data(), right.data(), n);
            // Hosts hear of each value as it is sent; the display updates in that order.
            display.receive(plugin.takeNotifications());
            done += n;
            bar.update(done);
        }
    });
    plugin.suspend();
    // Picks up whatever was sent after the last collection in the loop, including during suspend,
    // so the final curve does not miss it.
    display.receive(plugin.takeNotifications());
    return display;
}

int powerSwitch(PluginHost& plugin) {
    const int index = plugin.findParameter("Power");
    if (index < 0) {
        throw ToolError(plugin.path() + " has no parameter named \"Power\" to play the input through unchanged, "
                        "so there is no dry curve to draw");
    }
    return index;
}

// Levels within 0.001 dB of either end count as off the scale, since a value at its limit may
// stand for anything beyond it: -70 gives false, -69.9 true.
bool onScale(double level) { return level > -70.0 + 1e-3 && level < -20.0 - 1e-3; }

}  // namespace lumora
