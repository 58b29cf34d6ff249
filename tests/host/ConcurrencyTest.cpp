// A host thread sets, reads and displays parameters and saves and restores
// chunks while the audio thread processes blocks: the traffic real hosts
// produce during playback. Under ThreadSanitizer this shows every shared
// access is an atomic one.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "host/VstAbi.h"
#include "host/TestHost.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

VstIntPtr dispatch(AEffect* effect, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

}  // namespace

TEST(Concurrency, HostThreadTrafficDuringProcessing) {
    TestHost host;
    AEffect* effect = VSTPluginMain(TestHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);

    // Both threads do a fixed amount of work and yield between steps: a thread
    // spinning on an atomic flag is very slow under user-mode emulation.
    constexpr int kBlocks = 300;
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> in[2], out[2];
        float* inputs[2];
        float* outputs[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(256, 0.25f * static_cast<float>(c + 1));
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

    char text[64];
    int accepted = 0;
    for (int round = 0; round < 150; ++round) {
        const VstInt32 index = round % 232;
        effect->setParameter(effect, index, static_cast<float>(round % 11) / 10.0f);
        const float value = effect->getParameter(effect, index);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
        dispatch(effect, effGetParamDisplay, index, 0, text);
        dispatch(effect, effGetParamDisplay, (index * 7) % 232, 0, text);
        dispatch(effect, effString2Parameter, 23, 0, const_cast<char*>("3.5"));
        if (round % 10 == 0) {
            void* data = nullptr;
            const VstIntPtr size = dispatch(effect, effGetChunk, 0, 0, &data);
            ASSERT_GT(size, 0);
            std::vector<std::uint8_t> copy(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
            accepted += static_cast<int>(dispatch(effect, effSetChunk, 0, size, copy.data()));
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ(accepted, 15);
    EXPECT_TRUE(finite.load());
    dispatch(effect, effClose);
}
