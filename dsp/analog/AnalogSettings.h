// What the engine asks of the six Analog bands. Selectors count from 1 the
// way the console's switches do (1 is "out"); the band models turn them into
// table entries. Positions are knob positions, 0 .. 1, with 0.5 flat.
#pragma once

namespace veltra {

struct AnalogSettings {
    int hpSelector = 1;  // 1 out, 2 .. 6 "HP Freq" items 0 .. 4
    int lpSelector = 6;  // 1 .. 5 "LP Freq" items 0 .. 4, 6 out

    int hfSelector = 1;  // 1 out, 2 .. 6 (2 is the highest shelf)
    bool hfVariant = false;
    double hfPosition = 0.5;

    int hmfSelector = 1;  // 1 out, 2 .. 11
    bool hmfVariant = false;  // the cut curve, for a negative gain
    double hmfPosition = 0.5;

    int lmfSelector = 1;
    bool lmfVariant = false;
    double lmfPosition = 0.5;

    int lfSelector = 1;  // 1 out, 2 .. 6
    bool lfVariant = true;  // the shelving curve
    double lfPosition = 0.5;

    bool operator==(const AnalogSettings&) const = default;
};

}  // namespace veltra
