// The whole plug-in allocates nothing on the audio thread once its first
// block has prepared it: thousands of blocks of every length, with the
// settings a session throws at it between them (mode switches, Power, cut
// presets, Clear, Acq Time, chunk loads). Only the processReplacing calls
// are counted; the host-side calls around them may allocate.
//
// This program replaces malloc and friends with counting versions; under
// AddressSanitizer or ThreadSanitizer, whose runtimes own malloc, it skips.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "hostkit/AllocationCounter.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/Noise.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

using namespace veltra;

using hostkit::chunkOf;
using hostkit::dispatch;

TEST(EngineAllocation, AudioThreadAllocatesNothingAfterTheFirstPreparedBlock) {
    if (!VELTRA_COUNTS_ALLOCATIONS) GTEST_SKIP() << "malloc belongs to the sanitizer runtime";
    // Records every call without allocating: the callback runs inside the counted blocks.
    hostkit::RecordingHost host;
    AEffect* effect = VSTPluginMain(hostkit::RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    const std::vector<float> noise = hostkit::uniformNoise(4 * 20000, 2024, 0.3f);
    std::vector<float> buffers[4];
    for (int i = 0; i < 4; ++i) buffers[i].assign(noise.begin() + 20000 * i, noise.begin() + 20000 * (i + 1));
    std::mt19937 random(2024);
    random.discard(4 * 20000);  // where the noise left off, as when the noise was drawn here
    std::uniform_real_distribution<float> sample(-0.3f, 0.3f);
    float* inputs[2] = {buffers[0].data(), buffers[1].data()};
    float* outputs[2] = {buffers[2].data(), buffers[3].data()};

    long counted = 0;
    long preparing = 0;
    const auto block = [&](int frames) {
        AllocationCount count;
        effect->processReplacing(effect, inputs, outputs, frames);
        counted += count.allocations();
    };

    for (const float rate : {44100.0f, 48000.0f}) {
        dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        dispatch(effect, effSetBlockSize, 0, 256);
        {
            AllocationCount count;  // prepares on the audio thread: may allocate
            effect->processReplacing(effect, inputs, outputs, 256);
            preparing += count.allocations();
        }

        std::uniform_int_distribution<int> length(1, 700);
        std::vector<std::uint8_t> chunk;
        for (int b = 0; b < 1500; ++b) {
            switch (b % 50) {
                case 5: effect->setParameter(effect, eqparam::kMode, (b / 50) % 2 == 0 ? 1.0f : 0.0f); break;
                case 12: effect->setParameter(effect, eqparam::kPower, (b / 50) % 3 == 0 ? 0.0f : 1.0f); break;
                case 17:
                    effect->setParameter(effect, eqparam::kLowCutIn, 1.0f);
                    effect->setParameter(effect, eqparam::kLowCut, static_cast<float>(b % 7) / 6.0f);
                    effect->setParameter(effect, eqparam::kHighCutIn, (b / 50) % 2 == 0 ? 1.0f : 0.0f);
                    effect->setParameter(effect, eqparam::kHighCut, static_cast<float>(b % 5) / 4.0f);
                    break;
                case 21: effect->setParameter(effect, eqparam::kAnalogHmfFreq, static_cast<float>(b % 10) / 9.0f); break;
                case 23: effect->setParameter(effect, eqparam::kHiMidGain, sample(random) + 0.5f); break;
                case 29: effect->setParameter(effect, eqparam::kClear, 1.0f); break;
                case 33: effect->setParameter(effect, eqparam::kAcqTime, (b / 50) % 2 == 0 ? 1.0f : 0.0f); break;
                case 40:
                    chunk = chunkOf(effect);
                    ASSERT_FALSE(chunk.empty());
                    break;
                case 45: ASSERT_EQ(dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 1); break;
                case 48: dispatch(effect, effMainsChanged, 0, 1); break;  // a reset from the host's thread
                default: break;
            }
            // Mostly host-sized blocks, now and then one longer than the dry rings.
            block(b % 250 == 100 ? 20000 : length(random));
        }
    }
    EXPECT_EQ(counted, 0);
    EXPECT_GT(preparing, 0);  // the counter does count: the first prepare sizes the rings
    EXPECT_GT(host.automationCount(), 1000);
    EXPECT_EQ(host.dropped(), 0u);
    // Every block asked for the time: the host's record saw the audio thread's calls.
    EXPECT_GE(host.callsOf(audioMasterGetTime).size(), 3000u);
    dispatch(effect, effClose);
}
