// Runs a VST 2.4 effect over a fixed number of blocks of noise and nothing
// else: the program whose instructions the counting plug-in measures. Running
// it for N and for 2N blocks and taking the difference leaves the plug-in's
// own cost per block, without start-up, loading or preparation.
//
//   instruction-count-driver PLUGIN.so RATE BLOCK BLOCKS [SETTING ...]
// A SETTING is INDEX=NORMALIZED (the value the host sees) or INDEX:TEXT (set
// through effString2Parameter, as a host does with typed-in text).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/VstAbi.h"

namespace {

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PLUGIN.so RATE BLOCK BLOCKS [INDEX=NORMALIZED | INDEX:TEXT ...]\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto* entry = library != nullptr ? reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain")) : nullptr;
    AEffect* effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (effect == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    const float rate = static_cast<float>(std::atof(argv[2]));
    const int block = std::atoi(argv[3]);
    const long blocks = std::atol(argv[4]);
    if (block < 1 || blocks < 0) return 2;

    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    for (int i = 5; i < argc; ++i) {
        int index = 0;
        float value = 0.0f;
        int consumed = 0;
        if (std::sscanf(argv[i], "%d=%f", &index, &value) == 2) {
            effect->setParameter(effect, index, value);
        } else if (std::sscanf(argv[i], "%d:%n", &index, &consumed) == 1 && consumed > 0) {
            if (effect->dispatcher(effect, effString2Parameter, index, 0, argv[i] + consumed, 0.0f) == 0) {
                std::fprintf(stderr, "the plug-in refused %s\n", argv[i]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "not a setting: %s\n", argv[i]);
            return 2;
        }
    }
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    // One second of noise at about -18 dBFS, played round and round.
    const std::size_t length = static_cast<std::size_t>(rate) / static_cast<std::size_t>(block) *
                               static_cast<std::size_t>(block);
    std::vector<float> noise[2] = {std::vector<float>(length), std::vector<float>(length)};
    std::uint32_t seed = 12345;
    for (auto& channel : noise)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.125f / 2147483648.0f);
        }
    std::vector<float> out[2] = {std::vector<float>(static_cast<std::size_t>(block)),
                                 std::vector<float>(static_cast<std::size_t>(block))};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::size_t position = 0;
    for (long b = 0; b < blocks; ++b) {
        float* inputs[2] = {noise[0].data() + position, noise[1].data() + position};
        effect->processReplacing(effect, inputs, outputs, block);
        position = (position + static_cast<std::size_t>(block)) % length;
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    dlclose(library);
    return 0;
}
