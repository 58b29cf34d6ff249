// The host kit's own promises, which every test that plays the host relies
// on: the recording host keeps each call once, in order, from any thread,
// and says when it ran out of room; guard values catch a write beside the
// buffers; the loader tells a missing library from one that is no plug-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "hostkit/Noise.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "hostkit/StereoBuffers.h"

using hostkit::RecordingHost;

TEST(RecordingHost, AnswersAndRecordsEveryCallInOrder) {
    RecordingHost host;
    AEffect a{}, b{};
    VstTimeInfo time{};
    EXPECT_EQ(RecordingHost::callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(RecordingHost::callback(&a, audioMasterGetTime, 0, 0x3E00, nullptr, 0.0f), 0);
    host.timeAnswer = &time;
    EXPECT_EQ(RecordingHost::callback(&a, audioMasterGetTime, 0, 0, nullptr, 0.0f), reinterpret_cast<VstIntPtr>(&time));
    const std::size_t mark = host.mark();
    RecordingHost::callback(&a, audioMasterAutomate, 7, 0, nullptr, 0.25f);
    RecordingHost::callback(&b, audioMasterAutomate, 8, 0, nullptr, 0.5f);
    RecordingHost::callback(&a, audioMasterAutomate, 9, 0, nullptr, 1.0f);

    const auto calls = host.calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].opcode, audioMasterVersion);
    EXPECT_EQ(calls[1].value, 0x3E00);
    const auto ofA = host.automations(&a, mark);
    ASSERT_EQ(ofA.size(), 2u);
    EXPECT_EQ(ofA[0].index, 7);
    EXPECT_EQ(ofA[0].opt, 0.25f);
    EXPECT_EQ(ofA[1].index, 9);
    EXPECT_EQ(host.callsOf(audioMasterGetTime).size(), 2u);
    EXPECT_EQ(host.automationCount(), 3);

    host.versionAnswer = 0;  // a host the plug-in must refuse
    EXPECT_EQ(RecordingHost::callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 0);
    host.clear();
    EXPECT_TRUE(host.calls().empty());
    EXPECT_EQ(host.automationCount(), 0);
}

TEST(RecordingHost, KeepsTheMidiItIsSent) {
    RecordingHost host;
    VstMidiEvent notes[2] = {};
    notes[0].type = notes[1].type = kVstMidiType;
    notes[0].deltaFrames = 3;
    notes[1].deltaFrames = 5;
    VstEventList<2> list{};
    list.numEvents = 2;
    list.events[0] = reinterpret_cast<VstEvent*>(&notes[0]);
    list.events[1] = reinterpret_cast<VstEvent*>(&notes[1]);
    EXPECT_EQ(RecordingHost::callback(nullptr, audioMasterProcessEvents, 0, 0, &list, 0.0f), 1);
    const auto received = host.midiReceived();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].deltaFrames, 3);
    EXPECT_EQ(received[1].deltaFrames, 5);
}

// Past its slots the host still answers and counts, and says how many calls it lost.
TEST(RecordingHost, CountsWhatItHasNoRoomFor) {
    RecordingHost host(4);
    for (int i = 0; i < 6; ++i) RecordingHost::callback(nullptr, audioMasterAutomate, i, 0, nullptr, 0.0f);
    EXPECT_EQ(RecordingHost::callback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(host.calls().size(), 4u);
    EXPECT_EQ(host.dropped(), 3u);
    EXPECT_EQ(host.automationCount(), 6);
}

// Two threads at once, as an audio thread and a host thread: every call kept
// exactly once. The ThreadSanitizer stage runs this too.
TEST(RecordingHost, RecordsFromSeveralThreadsAtOnce) {
    RecordingHost host;
    AEffect a{}, b{};
    const auto send = [](AEffect* effect) {
        for (int i = 0; i < 5000; ++i) RecordingHost::callback(effect, audioMasterAutomate, i, 0, nullptr, 0.0f);
    };
    std::thread first(send, &a), second(send, &b);
    first.join();
    second.join();
    for (AEffect* effect : {&a, &b}) {
        const auto calls = host.automations(effect);
        ASSERT_EQ(calls.size(), 5000u);
        for (int i = 0; i < 5000; ++i) ASSERT_EQ(calls[static_cast<std::size_t>(i)].index, i);
    }
    EXPECT_EQ(host.dropped(), 0u);
}

TEST(StereoBuffers, GuardsShowAWriteBesideTheBlock) {
    for (int c = 0; c < 2; ++c) {
        for (const int at : {-1, 64}) {
            hostkit::StereoBuffers in(64), out(64);
            EXPECT_TRUE(in.guardsIntact());
            in.inputs[c][at] = 0.0f;
            out.outputs[c][at] = 0.0f;
            EXPECT_FALSE(in.guardsIntact()) << c << " " << at;
            EXPECT_FALSE(out.guardsIntact()) << c << " " << at;
        }
    }
    hostkit::StereoBuffers b(8, -7.0f);
    b.fillInputs([](int c, int j) { return static_cast<float>(10 * c + j); });
    EXPECT_EQ(b.input(1)[3], 13.0f);
    EXPECT_EQ(b.output(0), std::vector<float>(8, -7.0f));
}

TEST(Noise, SameSeedSameSamplesWithinThePeak) {
    const auto a = hostkit::uniformNoise(1000, 5, 0.3f);
    EXPECT_EQ(a, hostkit::uniformNoise(1000, 5, 0.3f));
    EXPECT_NE(a, hostkit::uniformNoise(1000, 6, 0.3f));
    EXPECT_LE(*std::max_element(a.begin(), a.end()), 0.3f);
    EXPECT_GE(*std::min_element(a.begin(), a.end()), -0.3f);
    EXPECT_EQ(hostkit::gaussianNoise(100, 1, 0.1), hostkit::gaussianNoise(100, 1, 0.1));
}

TEST(PluginLibrary, TellsAMissingLibraryFromOneWithoutAnEntryPoint) {
    const hostkit::PluginLibrary missing("/nonexistent/plugin.so");
    EXPECT_FALSE(missing.loaded());
    EXPECT_EQ(missing.failure(), hostkit::PluginLibrary::Failure::NotLoadable);
    EXPECT_FALSE(missing.reason().empty());
    const hostkit::PluginLibrary notAPlugin("libm.so.6");
    EXPECT_FALSE(notAPlugin.loaded());
    EXPECT_EQ(notAPlugin.failure(), hostkit::PluginLibrary::Failure::NoEntryPoint);
    EXPECT_EQ(notAPlugin.create(hostkit::silentHost), nullptr);
}
