// A host thread plays with everything a user can touch (modes, Power, cut
// presets, Clear, Acq Time, gains), reads parameters and texts, and saves and
// loads chunks, while the audio thread processes. Under ThreadSanitizer this
// shows that all traffic between the threads goes through the atomic cells
// and the reset flag; natively, that the audio stays finite and the
// one-shot "Clear" ends Off.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "support/AudioThread.h"

using namespace veltra;

using hostkit::chunkOf;
using hostkit::dispatch;

TEST(EngineConcurrency, HostThreadChangesEverythingWhileTheAudioThreadProcesses) {
    hostkit::RecordingHost host;
    AEffect* effect = VSTPluginMain(hostkit::RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);

    AudioThread audio(effect, 300, [](int c, int j) { return 0.3f * std::sin(0.05f * static_cast<float>(j * (c + 1))); });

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
            std::vector<std::uint8_t> copy = chunkOf(effect);
            ASSERT_FALSE(copy.empty());
            accepted += static_cast<int>(dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data()));
        }
        std::this_thread::yield();
    }
    audio.join();

    EXPECT_EQ(accepted, 10);
    EXPECT_TRUE(audio.outputFinite());
    EXPECT_TRUE(audio.guardsIntact());
    EXPECT_GT(host.automationCount(), 0);
    // A Clear set last is taken by the next block, which turns it Off again.
    effect->setParameter(effect, eqparam::kClear, 1.0f);
    std::vector<float> silence(64, 0.0f);
    float* channels[2] = {silence.data(), silence.data()};
    effect->processReplacing(effect, channels, channels, 64);
    EXPECT_EQ(effect->getParameter(effect, eqparam::kClear), 0.0f);
    dispatch(effect, effClose);
}
