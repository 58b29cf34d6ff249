// What the Analog gain knobs do, in dB: one curve of 21 gains per band and
// selected frequency, entry k at knob position k - 10. The parameter display
// interpolates these linearly between whole knob positions, and the Analog
// tables are built to agree with them: what the display shows is what the
// user gets.
#pragma once

#include <array>

namespace veltra {

using GainCurve = std::array<float, 21>;

// LF and HF: one odd-symmetric curve per "LF Freq" / "HF Freq" item (0..4).
// HMF and LMF: a boost curve (used for knob >= 0, entries 10..20) and a cut
// curve (knob < 0, entries 0..10) per item (0..9); the unused halves repeat
// the flat middle value so any read of them with weight 0 stays finite.
const GainCurve& lfGainCurve(int item) noexcept;
const GainCurve& hfGainCurve(int item) noexcept;
const GainCurve& hmfGainCurve(int item, bool cut) noexcept;
const GainCurve& lmfGainCurve(int item, bool cut) noexcept;

}  // namespace veltra
