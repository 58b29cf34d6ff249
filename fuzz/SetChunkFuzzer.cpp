// Any bytes as a state chunk: the load never crashes, never leaves a value
// outside 0..1 (or NaN) in a cell, changes nothing when it is rejected, and
// what it leaves behind saves and loads again and displays safely.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/VeltraEQ.h"
#include "host/HostBoundary.h"

using namespace veltra;

namespace {

VeltraEQ& engine() {
    static VeltraEQ* eq = new VeltraEQ;
    return *eq;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VeltraEQ& eq = engine();
    const int count = eq.parameterCount();
    float before[232];
    check(count == 232);
    for (int i = 0; i < count; ++i) before[i] = eq.getParameterNormalized(i);
    HostBoundary::takeResetRequest(eq);  // whatever the last input left

    const bool accepted = eq.setChunk(data, size);

    for (int i = 0; i < count; ++i) {
        const float cell = eq.getParameterNormalized(i);
        check(cell >= 0.0f && cell <= 1.0f);
        if (!accepted) check(std::memcmp(&cell, &before[i], sizeof cell) == 0);
    }
    check(HostBoundary::resetPending(eq) == accepted);
    if (!accepted) return 0;

    // The controls' texts read other cells too (the Analog gains their
    // frequency selection); the outputs are plain formats.
    for (int i = 0; i < 35; ++i) {
        TextBuffer text;
        eq.parameterDisplayText(i, text);
        check(text.size() <= 31);
    }
    // Whatever was loaded comes back whole.
    const std::size_t saved = eq.getChunk();
    check(saved > 12);
    check(eq.setChunk(eq.chunkData(), saved));
    return 0;
}
