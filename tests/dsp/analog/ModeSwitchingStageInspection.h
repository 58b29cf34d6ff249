// The mode-switching stage's dry input ring, for checks that it records every
// frame and is cleared by a reset.
#pragma once

#include "dsp/analog/ModeSwitchingStage.h"

using namespace veltra;

namespace veltra {  // the class names it as its friend
struct ModeSwitchingStageInspection {
    explicit ModeSwitchingStageInspection(const ModeSwitchingStage& stage) : s(stage) {}
    const ModeSwitchingStage& s;
    const float (&inputHistory)[2][ModeSwitchingStage::kRingFrames] = s.inputHistory;
    const int& inputHistoryWrite = s.inputHistoryWrite;
};
}  // namespace veltra

inline ModeSwitchingStageInspection inside(const ModeSwitchingStage& stage) { return ModeSwitchingStageInspection(stage); }
