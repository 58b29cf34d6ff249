// The Analog-mode equalizer: six table-driven bands in the chain order HP,
// LP, HF, HMF, LMF, LF, at 44100 Hz or 48000 Hz only. Large (each band keeps
// a 64 KiB input history), so its owner allocates it once, on its own.
#pragma once

#include "dsp/analog/AnalogBandModel.h"
#include "dsp/analog/AnalogSettings.h"
#include "dsp/analog/tables/AnalogTables.h"

namespace veltra {

class AnalogSection {
public:
    using TableSource = const AnalogTableDescriptor* (*)(AnalogTableRate) noexcept;

    // Chooses the tables for the rate, sets up the bands and resets them to
    // the stored settings. False, with nothing changed, when there are no
    // tables for the rate. Not on the audio thread's fast path, but allocates
    // nothing.
    bool prepare(int updateInterval, double sampleRate) noexcept;

    // Stores the settings and gives every band its targets; the bands move
    // there at their next control updates.
    void applySettings(const AnalogSettings& newSettings) noexcept;
    // The once-a-block form: settings equal to the applied ones would set the
    // same targets again (nothing else moves them), so they are skipped.
    void followSettings(const AnalogSettings& newSettings) noexcept {
        if (!(newSettings == settings)) applySettings(newSettings);
    }

    // Every band jumps to its targets with cleared filter state and history.
    void reset() noexcept;

    // The same, but the histories keep their contents (clearing them is the
    // dearest part of a reset): for a reset followed by priming, which writes
    // the kAnalogWarmUpLength frames a warm-up can read before one can start.
    void resetForPriming() noexcept;

    // Filters channelCount (1 or 2; further channels are left alone) float
    // channels of frameCount frames in place. At most one warm-up starts per
    // call, and none while a band is still warming up. Does nothing before a
    // successful prepare.
    void process(float* const* channels, int channelCount, int frameCount) noexcept;

    // The warm-ups a call may start: one, or none while a band's new cascade
    // is still catching up (so one band's warm-up runs at a time).
    int warmUpBudgetForCall() const noexcept;

    // Stage-frames the bands' warm-ups have run so far (wraps), and the
    // stages a frame runs through when no band crossfades: together they
    // let a caller count warm-ups in frames of steady processing.
    unsigned warmUpWork() const noexcept;
    int stagesPerFrame() const noexcept;

    // Where prepare finds its tables: the compiled-in ones unless a test says
    // otherwise.
    void setTableSource(TableSource source) noexcept { tableSource = source; }

    bool isPrepared() const noexcept { return prepared; }
    const AnalogSettings& appliedSettings() const noexcept { return settings; }
    AnalogBandModel& band(int index) noexcept { return bands[index]; }
    const AnalogBandModel& band(int index) const noexcept { return bands[index]; }

private:
    AnalogBandModel bands[kAnalogBandCount];
    AnalogSettings settings;
    TableSource tableSource = analogTableDescriptors;
    bool prepared = false;
};

}  // namespace veltra
