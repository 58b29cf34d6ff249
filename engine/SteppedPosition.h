// How every engine-side reader turns the normalized cell of a Toggle or List
// into a position: p = clamp(trunc(v * n + 0.0001), 0, n - 1), with n the
// number of entries (2 for a Toggle). The small offset puts each boundary just
// below the default values that registration stores, so they read back as
// their own entry; the display uses the same rule, so what is shown is what
// runs.
#pragma once

#include <cmath>

#include "dsp/FusedMultiplyAdd.h"

namespace veltra {

inline int steppedPosition(float normalized, int entryCount) noexcept {
    const float t = std::trunc(fusedMultiplyAdd(normalized, static_cast<float>(entryCount), 0.0001f));
    // Compared as floats first: a NaN or huge value never reaches the int conversion.
    if (!(t >= 0.0f)) return 0;
    if (t >= static_cast<float>(entryCount - 1)) return entryCount > 0 ? entryCount - 1 : 0;
    return static_cast<int>(t);
}

// A Toggle is on from v = 0.49995 upward.
inline bool toggleIsOn(float normalized) noexcept { return steppedPosition(normalized, 2) == 1; }

}  // namespace veltra
