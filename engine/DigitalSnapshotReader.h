// Turns the cells of the Digital parameters into the Digital section's
// settings: toggles and cut lists by their stepped positions, frequencies and
// gains as the plain Hz and dB their descriptors map them to.
#pragma once

#include "dsp/digital/ParameterSnapshot.h"

namespace veltra {

class Plugin;

// normalized holds the cells of parameters 0 .. "High Cut", indexed by
// parameter number; only "Low Cut In" .. "High Cut" are read.
ParameterSnapshot readParameterSnapshot(const Plugin& plugin, const float* normalized) noexcept;

}  // namespace veltra
