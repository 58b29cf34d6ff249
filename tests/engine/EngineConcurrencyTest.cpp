// A host thread plays with everything a user can touch (modes, Power, cut
// presets, Clear, Acq Time, gains), reads parameters and texts, and saves and
// loads chunks, while the audio thread processes. Under ThreadSanitizer this
// shows that all traffic between the threads goes through the atomic cells
// and the reset flag; natively, that the audio stays finite and the
// one-shot "Clear" ends Off.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "host/VstAbi.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

std::atomic<int> automations{0};

VstIntPtr countingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterAutomate) automations.fetch_add(1, std::memory_order_relaxed);
    return opcode == audioMasterVersion ? 2400 : 0;
}

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

}  // namespace

TEST(EngineConcurrency, HostThreadChangesEverythingWhileTheAudioThreadProcesses) {
    AEffect* effect = VSTPluginMain(countingHost);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);

    // Both threads do a fixed amount of work and yield between steps: a thread
    // spinning on an atomic flag is very slow under emulation.
    constexpr int kBlocks = 300;
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> in[2], out[2];
        float* inputs[2];
        float* outputs[2];
        for (int c = 0; c < 2; ++c) {
            in[c].resize(256);
            for (int j = 0; j < 256; ++j) in[c][j] = 0.3f * std::sin(0.05f * static_cast<float>(j * (c + 1)));
            out[c].assign(256, 0.0f);
            inputs[c] = in[c].data();
            outputs[c] = out[c].data();
        }
        for (int block = 0; block < kBlocks; ++block) {
            effect->processReplacing(effect, inputs, outputs, 256);
            for (int c = 0; c < 2; ++c) {
                for (float v : out[c]) {
                    if (!std::isfinite(v)) finite = false;
                }
            }
            std::this_thread::yield();
        }
    });

    const int touched[] = {eqparam::kMode,     eqparam::kPower,        eqparam::kClear,   eqparam::kAcqTime,
                           eqparam::kLowCutIn, eqparam::kLowCut,       eqparam::kHighCut, eqparam::kLoMidGain,
                           eqparam::kAnalogLmfGain, eqparam::kAnalogHpIn, eqparam::kLowShelfFreq};
    char text[64];
    int accepted = 0;
    for (int round = 0; round < 150; ++round) {
        const int index = touched[round % std::size(touched)];
        effect->setParameter(effect, index, static_cast<float>(round % 7) / 6.0f);
        dispatch(effect, effGetParamDisplay, index, 0, text);
        dispatch(effect, effGetParamDisplay, eqparam::kCurveA + round % 96, 0, text);
        const float page = effect->getParameter(effect, eqparam::kPage);
        EXPECT_TRUE(page == 0.0f || page == 1.0f);
        EXPECT_GE(effect->getParameter(effect, eqparam::kRms), 0.0f);
        if (round % 15 == 0) {
            void* data = nullptr;
            const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
            ASSERT_GT(size, 0);
            std::vector<std::uint8_t> copy(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
            accepted += static_cast<int>(dispatch(effect, effSetChunk, 0, size, copy.data()));
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ(accepted, 10);
    EXPECT_TRUE(finite.load());
    EXPECT_GT(automations.load(), 0);
    // A Clear set last is taken by the next block, which turns it Off again.
    effect->setParameter(effect, eqparam::kClear, 1.0f);
    std::vector<float> silence(64, 0.0f);
    float* channels[2] = {silence.data(), silence.data()};
    effect->processReplacing(effect, channels, channels, 64);
    EXPECT_EQ(effect->getParameter(effect, eqparam::kClear), 0.0f);
    dispatch(effect, effClose);
}
