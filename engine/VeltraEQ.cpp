#include "engine/VeltraEQ.h"

#include <cstring>

#include "engine/EqualizerParameters.h"
#include "engine/SteppedPosition.h"

VeltraEQ::VeltraEQ() noexcept {
    effectName = kEffectName;
    vendorName = kVendorName;
    uniqueId = kUniqueId;
    version = kVersion;
    numInputs = 2;
    numOutputs = 2;
    latency = 0;
    tailSize = 44100;
    sampleRate = 44100.0;
    maxBlockSize = 128;
    if (!registerEqualizerParameters(*this)) noteAllocationFailure();
}

VeltraEQ::~VeltraEQ() = default;

int VeltraEQ::position(int index) const noexcept {
    if (!isValidParameter(index)) return 0;
    const ParameterInfo& info = parameters[static_cast<std::size_t>(index)];
    const int entries = info.kind == ParameterKind::List ? static_cast<int>(info.valueNames.size()) : 2;
    return steppedPosition(getParameterNormalized(index), entries);
}

// Nothing to size yet: the engine passes audio through.
void VeltraEQ::prepare(int, double) noexcept {}

void VeltraEQ::reset() noexcept {}

void VeltraEQ::process(AudioBlock& block) noexcept {
    // Output 0 gets input 0, every further output input 1 (input 0 for a mono
    // input). With no input the outputs stay as the block adapter cleared them.
    if (block.outputs == nullptr || block.inputs == nullptr || block.numInputs < 1 || block.numFrames < 1) return;
    const float* left = block.inputs[0];
    const float* right = block.numInputs > 1 ? block.inputs[1] : left;
    const auto bytes = static_cast<std::size_t>(block.numFrames) * sizeof(float);
    for (int c = 0; c < block.numOutputs; ++c) {
        float* out = block.outputs[c];
        const float* in = c == 0 ? left : right;
        // memmove: a host may hand overlapping or identical buffers.
        if (out != nullptr && in != nullptr && out != in) std::memmove(out, in, bytes);
    }
}

Plugin* createPlugin() noexcept {
    auto* engine = new VeltraEQ;
    if (engine != nullptr && engine->constructionFailed()) {
        delete engine;
        return nullptr;
    }
    return engine;
}
