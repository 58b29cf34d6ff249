/*
 * Drives a recording plugin through its parameter writes, change reports, display text, resume and
 * MIDI queues. A fixture registers the same four parameters before each test. Values are written
 * in normalized or plain form, held in cells between 0 and 1, reported to the engine as plain
 * values and, when a sink is attached, published to it as normalized ones. Queue lengths are read
 * through the host boundary.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/PublishedValueSink.h"
#include "framework/RecordingPlugin.h"
#include "host/HostBoundary.h"

using namespace veltra;

namespace {

// A boundary's sink that keeps what it was told.
struct RecordingSink final : PublishedValueSink {
    void valuePublished(int index, float normalized) noexcept override { published.emplace_back(index, normalized); }
    std::vector<std::pair<int, float>> published;
};

class PluginTest : public ::testing::Test {
protected:
    // Registration order fixes the indices 0 to 3. Some tests use these as literal numbers, so a
    // new parameter belongs at the end, and the count and the bad index 4 must then change too.
    void SetUp() override {
        gain = plugin.addContinuous("gain", -16.0f, 16.0f, 4.0f, "Gain", "dB");
        mode = plugin.addList("mode", {"Analog", "Digital"}, 1);
        power = plugin.addOfKind(ParameterKind::Toggle, "power", 0, 1);
        steps = plugin.addOfKind(ParameterKind::Integer, "steps", 0, 4);
    }
    RecordingPlugin plugin;
    int gain = -1, mode = -1, power = -1, steps = -1;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST_F(PluginTest, RegistrationGivesIndicesInOrderWithDefaultsInTheCells) {
    EXPECT_EQ(gain, 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(power, 2);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(plugin.parameterCount(), 4);
    // The default of 4 in a range of -16 to 16 is stored as (4 + 16) / 32 = 0.625.
    EXPECT_FLOAT_EQ(plugin.cell(gain), 0.625f);
    EXPECT_EQ(plugin.cell(mode), 1.0f);
    EXPECT_FALSE(plugin.constructionFailed());

    // The list was registered with names and a default only; its bounds follow from the two names,
    // and precision and automatable keep their defaults.
    const ParameterInfo& list = plugin.parameterInfo(1);
    EXPECT_EQ(list.kind, ParameterKind::List);
    EXPECT_STREQ(list.id.c_str(), "mode");
    EXPECT_TRUE(list.label.empty());
    EXPECT_EQ(list.minValue, 0.0f);
    EXPECT_EQ(list.maxValue, 1.0f);
    EXPECT_EQ(list.defaultValue, 1.0f);
    EXPECT_EQ(list.precision, 2);
    EXPECT_TRUE(list.automatable);
}

TEST_F(PluginTest, EveryWriterKeepsCellsInsideZeroToOne) {
    struct Case {
        float written;
        float stored;
    };
    const Case normalizedCases[] = {{1.7f, 1.0f}, {-3.0f, 0.0f}, {0.3f, 0.3f}, {kNaN, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f}};
    for (const Case& c : normalizedCases) {
        // The cell is put back to 0.5 before each write because no case expects 0.5, so a write
        // that was ignored cannot pass.
        plugin.setParameterNormalized(gain, 0.5f);
        plugin.setParameterNormalized(gain, c.written);
        EXPECT_EQ(plugin.cell(gain), c.stored) << "setParameterNormalized " << c.written;
        plugin.setParameterNormalized(gain, 0.5f);
        plugin.setParameterAndNotify(gain, c.written);
        EXPECT_EQ(plugin.cell(gain), c.stored) << "setParameterAndNotify " << c.written;
    }
    // Plain values are clamped to the parameter's range: 100 lies above 16 and is stored as 1.
    const Case plainCases[] = {{4.0f, 0.625f}, {100.0f, 1.0f}, {kNaN, 0.0f}, {kInf, 1.0f}, {-kInf, 0.0f}};
    for (const Case& c : plainCases) {
        plugin.setParameterNormalized(gain, 0.5f);
        plugin.setParameterPlain(gain, c.written);
        EXPECT_EQ(plugin.cell(gain), c.stored) << "setParameterPlain " << c.written;
    }
    // The list starts at 1, so its 0 shows that a NaN is stored as the lower end and not skipped.
    for (int index : {mode, power, steps}) {
        plugin.setParameterPlain(index, kNaN);
        EXPECT_EQ(plugin.cell(index), 0.0f) << index;
    }
}

TEST_F(PluginTest, BadIndicesChangeNothing) {
    const float before[] = {plugin.cell(0), plugin.cell(1), plugin.cell(2), plugin.cell(3)};
    // 4 is the first index past the end, and the smallest int catches a check that covers only the
    // upper side.
    for (int index : {-1, 4, 1000, std::numeric_limits<int>::min()}) {
        plugin.setParameterNormalized(index, 0.9f);
        plugin.setParameterPlain(index, 0.9f);
        plugin.setParameterAndNotify(index, 0.9f);
        EXPECT_EQ(plugin.getParameterNormalized(index), 0.0f);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plugin.cell(i), before[i]);
    // Rejected writes are not reported, and neither was the registration in SetUp.
    EXPECT_TRUE(plugin.changes.empty());
}

TEST_F(PluginTest, WritesReportThePlainValueOfTheStoredCell) {
    // 0.625 * 4 is 2.5, which is reported as 3, the same rounding the descriptor's toPlain
    // applies.
    plugin.setParameterNormalized(steps, 0.625f);
    plugin.setParameterPlain(mode, 0.3f);  // stored unrounded, reported as a position
    ASSERT_EQ(plugin.changes.size(), 2u);
    EXPECT_EQ(plugin.changes[0], std::make_pair(steps, 3.0f));
    EXPECT_EQ(plugin.changes[1], std::make_pair(mode, 0.0f));
    EXPECT_FLOAT_EQ(plugin.cell(mode), 0.3f);
}

TEST_F(PluginTest, OwnWritesArePublishedOnlyThroughASink) {
    plugin.setParameterAndNotify(gain, 2.0f);  // no sink: stored only
    EXPECT_EQ(plugin.cell(gain), 1.0f);

    RecordingSink sink;
    plugin.publishValuesTo(&sink);
    plugin.setParameterAndNotify(mode, kNaN);  // the stored cell is what is published
    plugin.notifyParameter(gain);              // published, not written
    plugin.notifyParameter(99);                // no such parameter: nothing
    const std::vector<std::pair<int, float>> expected = {{mode, 0.0f}, {gain, 1.0f}};
    EXPECT_EQ(sink.published, expected);
    // The last change is still the write to mode, although gain was notified after it:
    // notifyParameter tells the sink but does not report a change to the engine.
    EXPECT_EQ(plugin.changes.back(), std::make_pair(mode, 0.0f));

    // Null detaches the sink. The sink is a local that is destroyed before the fixture's plugin,
    // so the plugin must not keep pointing to it.
    plugin.publishValuesTo(nullptr);
    plugin.setParameterAndNotify(gain, 0.25f);
    EXPECT_EQ(sink.published.size(), 2u);
}

TEST_F(PluginTest, DisplayTextComesFromTheEngineOrTheDescriptor) {
    TextBuffer text;
    plugin.parameterDisplayText(gain, text);
    EXPECT_STREQ(text.c_str(), "4.00");  // engine declined: its scratch text is dropped

    plugin.displayIndex = gain;
    plugin.displayText = "";
    plugin.parameterDisplayText(gain, text);
    EXPECT_STREQ(text.c_str(), "");  // an empty engine answer still counts
    // The engine is asked with the plain value 4, not with the cell's 0.625.
    EXPECT_FLOAT_EQ(plugin.lastDisplayPlain, 4.0f);

    plugin.displayIndex = mode;
    plugin.displayText = "Engine text";
    plugin.parameterDisplayText(mode, text);
    EXPECT_STREQ(text.c_str(), "Engine text");
}

TEST_F(PluginTest, ResumePreparesOnlyWhenTheConfigurationChanged) {
    // Events queued before the resume must be gone afterwards, as the zero count below checks.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(plugin.queueIncomingMidi(MidiEvent{i, 0x90, 60, 100, 3}));
    plugin.resume();
    plugin.resume();
    // Two resumes with one configuration prepare once but reset twice. The block size and rate are
    // the plugin's defaults, as nothing has set them yet.
    ASSERT_EQ(plugin.prepares.size(), 1u);
    EXPECT_EQ(plugin.prepares[0].maxBlockSize, 128);
    EXPECT_EQ(plugin.prepares[0].sampleRate, 44100.0);
    EXPECT_EQ(plugin.resets, 2);
    EXPECT_EQ(HostBoundary::queuedMidiCount(plugin), 0);

    // Both settings change before a single resume and lead to one more prepare, so the setters do
    // not prepare by themselves.
    plugin.setSampleRate(96000.0);
    plugin.setBlockSize(256);
    plugin.resume();
    ASSERT_EQ(plugin.prepares.size(), 2u);
    EXPECT_EQ(plugin.prepares[1].maxBlockSize, 256);
    EXPECT_EQ(plugin.prepares[1].sampleRate, 96000.0);
    plugin.resume();  // prepared for this configuration: no third prepare
    EXPECT_EQ(plugin.prepares.size(), 2u);
}

TEST_F(PluginTest, MidiQueuesAreBoundedAt1024) {
    for (int i = 0; i < Plugin::kMaxMidiEvents; ++i) ASSERT_TRUE(plugin.queueIncomingMidi(MidiEvent{i, 0x90, 60, 100, 3}));
    // A full queue refuses the event by returning false, and the count stays at the limit.
    EXPECT_FALSE(plugin.queueIncomingMidi(MidiEvent{}));
    EXPECT_EQ(HostBoundary::queuedMidiCount(plugin), Plugin::kMaxMidiEvents);
    // The outgoing queue has its own room: it takes a full load while the incoming one is still
    // full.
    for (int i = 0; i < Plugin::kMaxMidiEvents; ++i) ASSERT_TRUE(plugin.sendMidi(MidiEvent{}));
    EXPECT_FALSE(plugin.sendMidi(MidiEvent{}));
    EXPECT_EQ(HostBoundary::outgoingMidiCount(plugin), Plugin::kMaxMidiEvents);
}
