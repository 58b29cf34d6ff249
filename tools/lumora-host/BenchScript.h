// The scripted sequence `lumora-host bench` drives the equalizer through:
// steady processing with every moment that costs more than a steady block
// in between (cut preset changes, the switch to Analog with its priming,
// Analog selector and knob changes with their warm-up, Power, Clear, the
// switch back).
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace lumora {

// One scripted parameter change, made between two blocks as a host makes it
// (effString2Parameter). Rounds alternate between the two texts, so that an
// event changes something in every round.
struct BenchEvent {
    std::string what;       // the kind of moment: "switch to Analog", "Analog selector", ...
    std::string parameter;  // parameter name
    std::array<std::string, 2> texts;  // in even and in odd rounds
};

struct BenchScript {
    std::string madeFor;  // the plug-in whose parameters it names
    // NAME, TEXT settings made before the first block.
    std::vector<std::pair<std::string, std::string>> start;
    std::vector<BenchEvent> events;  // one round
};

BenchScript equalizerBenchScript();

}  // namespace lumora
