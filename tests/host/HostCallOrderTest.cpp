// Call orders seen from real hosts, replayed against the built library.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "host/BuiltPlugin.h"
#include "hostkit/RecordingHost.h"

namespace {

using hostkit::RecordingHost;

// One block of a ramp; true when the equalizer wrote finite audio to both
// outputs and nothing beside them.
bool processOnce(AEffect* effect, int frames) {
    HostBuffers b(frames);
    effect->processReplacing(effect, b.inputs, b.outputs, frames);
    for (int c = 0; c < 2; ++c) {
        for (float v : b.output(c)) {
            // A sample still at -7.0f counts as never written, so a skipped block fails although
            // that value is finite.
            if (!std::isfinite(v) || v == -7.0f) return false;
        }
    }
    return b.guardsIntact();
}

}  // namespace

TEST(HostCallOrder, ConfiguredBeforeOpenSwitchedOnTwiceDeprecatedOpcodes) {
    RecordingHost host;
    BuiltPlugin library;
    ASSERT_TRUE(library.loaded());
    AEffect* effect = library.create(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);

    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 1024);
    EXPECT_EQ(dispatch(effect, effOpen), 0);
    for (VstInt32 deprecated : {22, 31, 32, 43}) EXPECT_EQ(dispatch(effect, deprecated, 0, 0, nullptr, 0.0f), 0);
    dispatch(effect, effMainsChanged, 0, 1);
    dispatch(effect, effMainsChanged, 0, 1);  // no 0 in between

    // State traffic while switched on, with no start/stop process around it.
    effect->setParameter(effect, 23, 0.75f);
    // Taken while parameter 23 is at 0.75; the later change to 0.1 makes the restore visible.
    const std::vector<std::uint8_t> chunk = chunkOf(effect);
    ASSERT_FALSE(chunk.empty());
    EXPECT_TRUE(processOnce(effect, 1024));
    effect->setParameter(effect, 23, 0.1f);
    EXPECT_EQ(dispatch(effect, effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                       const_cast<std::uint8_t*>(chunk.data())), 1);
    EXPECT_EQ(effect->getParameter(effect, 23), 0.75f);
    EXPECT_TRUE(processOnce(effect, 1024));
    // The announced maximum is 1024, but all 1500 frames must still be written.
    EXPECT_TRUE(processOnce(effect, 1500));  // longer than announced

    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
}

TEST(HostCallOrder, StartStopProcessAroundBlocksOnAnotherThread) {
    RecordingHost host;
    BuiltPlugin library;
    ASSERT_TRUE(library.loaded());
    AEffect* effect = library.create(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effOpen);
    // Switched off before it was ever on, which must do no harm to the configuration that follows.
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 44100.0f);
    dispatch(effect, effSetBlockSize, 0, 256);
    dispatch(effect, effMainsChanged, 0, 1);
    EXPECT_EQ(dispatch(effect, effStartProcess), 0);

    bool passed = false;
    std::thread audio([&] {
        // Set inside the thread, so the test cannot pass unless the thread ran.
        passed = true;
        // processOnce stands first in the && so that all 20 blocks run even after one has failed.
        for (int block = 0; block < 20; ++block) passed = processOnce(effect, 256) && passed;
    });
    // The join comes before passed is read and before the effect is used again, so the two threads
    // never touch them at the same time.
    audio.join();
    EXPECT_TRUE(passed);

    EXPECT_EQ(dispatch(effect, effStopProcess), 0);
    dispatch(effect, effMainsChanged, 0, 0);
    dispatch(effect, effClose);
}

TEST(HostCallOrder, ProcessingWithoutEverSwitchingOn) {
    RecordingHost host;
    BuiltPlugin library;
    ASSERT_TRUE(library.loaded());
    AEffect* effect = library.create(RecordingHost::callback);
    ASSERT_NE(effect, nullptr);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 96000.0f);
    // No block size was announced and effMainsChanged was never sent, yet the block must come out
    // complete.
    EXPECT_TRUE(processOnce(effect, 64));
    dispatch(effect, effClose);
}

TEST(HostCallOrder, LibraryLoadedUnloadedAndLoadedAgain) {
    RecordingHost host;
    {
        // The inner scope ends the first library's life before the second is loaded. The effect is
        // closed inside it, while the library's code is still there.
        BuiltPlugin first;
        ASSERT_TRUE(first.loaded());
        AEffect* scan = first.create(RecordingHost::callback);  // a host's plug-in scan
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(textOf(scan, effGetEffectName), "Veltra Lumora Equalizer");
        dispatch(scan, effClose);
    }
    BuiltPlugin second;
    ASSERT_TRUE(second.loaded());
    AEffect* a = second.create(RecordingHost::callback);
    AEffect* b = second.create(RecordingHost::callback);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two instances share nothing.
    a->setParameter(a, 23, 1.0f);
    // b must still hold its default of 0.5 after a was set to 1.
    EXPECT_EQ(b->getParameter(b, 23), 0.5f);
    // Only a is switched on; b processes without it, so neither may depend on the other's state.
    dispatch(a, effMainsChanged, 0, 1);
    EXPECT_TRUE(processOnce(a, 128));
    EXPECT_TRUE(processOnce(b, 128));
    EXPECT_EQ(a->numParams, 232);
    dispatch(a, effClose);
    // Closing a must not release anything b still uses.
    EXPECT_TRUE(processOnce(b, 128));
    dispatch(b, effClose);
}
