// A host thread sets, reads and displays parameters and saves and restores
// chunks while the audio thread processes blocks: the traffic real hosts
// produce during playback. Under ThreadSanitizer this shows every shared
// access is an atomic one.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "support/AudioThread.h"

using hostkit::chunkOf;
using hostkit::dispatch;

TEST(Concurrency, HostThreadTrafficDuringProcessing) {
    hostkit::RecordingHost host;
    AEffect* effect = VSTPluginMain(hostkit::RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);

    AudioThread audio(effect, 300, [](int c, int) { return 0.25f * static_cast<float>(c + 1); });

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
            std::vector<std::uint8_t> copy = chunkOf(effect);
            ASSERT_FALSE(copy.empty());
            accepted += static_cast<int>(dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()));
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ(accepted, 15);
    EXPECT_TRUE(audio.outputFinite());
    EXPECT_TRUE(audio.guardsIntact());
    dispatch(effect, effClose);
}
