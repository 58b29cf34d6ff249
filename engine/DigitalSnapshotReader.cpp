/*
 * Walks the cuts, then the bands, finds each setting's parameter number in kDigitalCells and
 * converts the cell at that number; nothing is kept between calls.
 */
#include "engine/DigitalSnapshotReader.h"

#include "engine/EqualizerParameters.h"
#include "engine/SteppedPosition.h"
#include "framework/Plugin.h"

namespace veltra {

ParameterSnapshot readParameterSnapshot(const Plugin& plugin, const float* v) noexcept {
    using eqparam::kDigitalCells;
    const auto plain = [&](int index) {
        return static_cast<double>(plugin.parameterInfo(index).toPlain(v[index]));
    };
    ParameterSnapshot s;
    for (int c = 0; c < kDigitalCutCount; ++c) {
        const eqparam::DigitalCutCells& cells = kDigitalCells.cuts[c];
        s.cuts[c].in = toggleIsOn(v[cells.in]);
        // The step count comes from kDigitalCuts at the same index, so both tables must list the
        // cuts in the same order.
        s.cuts[c].step = steppedPosition(v[cells.step], kDigitalCuts[c].stepCount());
    }
    for (int b = 0; b < kDigitalBandCount; ++b) {
        const eqparam::DigitalBandCells& cells = kDigitalCells.bands[b];
        s.bands[b].in = toggleIsOn(v[cells.in]);
        s.bands[b].frequencyHz = plain(cells.frequency);
        s.bands[b].gainDb = plain(cells.gain);
    }
    return s;
}

}  // namespace veltra
