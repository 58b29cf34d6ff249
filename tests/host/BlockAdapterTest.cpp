/*
 * Calls the effect through its host entry points, the dispatcher and processReplacing, and checks
 * what reaches the plugin's process() and what goes back to the host. Before a block arrives, the
 * boundary prepares the plugin if needed, runs a pending reset, clears outputs that are not also
 * inputs, sorts the queued MIDI and reads the transport. Afterwards it hands outgoing MIDI to the
 * host. The tests read all this from RecordingPlugin's records and from the calls the fixture's
 * host has kept.
 */
#include <cstring>
#include <vector>

#include "host/BoundaryFixture.h"
#include "host/HostBoundary.h"
#include "hostkit/StereoBuffers.h"

using namespace veltra;

namespace {

// Inputs at fill and fill + 1, outputs at 9 until the plug-in writes them.
struct StereoBuffers : hostkit::StereoBuffers {
    explicit StereoBuffers(int frames, float fill = 0.5f) : hostkit::StereoBuffers(frames, 9.0f) {
        // The two input channels differ by 1, so swapped channels would be noticed.
        fillInputs([fill](int c, int) { return fill + static_cast<float>(c); });
    }
};

}  // namespace

TEST_F(BoundaryTest, FirstBlockPreparesWithTheAnnouncedOrTheBlockSize) {
    open();
    StereoBuffers b(300);
    dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    effect->processReplacing(effect, b.inputs, b.outputs, 64);
    ASSERT_EQ(plugin->prepares.size(), 1u);
    // The announced size counts here and not the 64 frames of this block.
    EXPECT_EQ(plugin->prepares[0].maxBlockSize, 128);
    EXPECT_EQ(plugin->prepares[0].sampleRate, 96000.0);
    EXPECT_EQ(plugin->processed[0].block.sampleRate, 96000.0);

    // A size of 0 withdraws the announcement and still makes the next block prepare again.
    dispatch(effSetBlockSize, 0, 0);
    effect->processReplacing(effect, b.inputs, b.outputs, 77);
    ASSERT_EQ(plugin->prepares.size(), 2u);
    EXPECT_EQ(plugin->prepares[1].maxBlockSize, 77);  // nothing announced: the block's own size

    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);
    // 300 frames exceed the announced 256. The block must arrive whole and the stored maximum must
    // grow, but prepare() must not run a third and fourth time.
    effect->processReplacing(effect, b.inputs, b.outputs, 300);
    EXPECT_EQ(plugin->prepares.size(), 3u);  // only resume prepared
    EXPECT_EQ(HostBoundary::maxBlockSize(*plugin), 300);    // raised, without a new prepare
    EXPECT_EQ(plugin->processed.back().block.numFrames, 300);
}

TEST_F(BoundaryTest, PendingResetRunsOnceBeforeTheNextRealBlock) {
    open();
    StereoBuffers b(16);
    effect->processReplacing(effect, b.inputs, b.outputs, 16);
    // Starting up may already have caused resets, so only the difference from this count is
    // checked.
    const int resetsBefore = plugin->resets;
    // A chunk load asks for the reset.
    const std::size_t size = plugin->getChunk();
    const std::vector<std::uint8_t> chunk(plugin->chunkData(), plugin->chunkData() + size);
    ASSERT_TRUE(plugin->setChunk(chunk.data(), chunk.size()));
    // Blocks with zero or negative frames must not use up the pending reset, or the next real
    // block would start without it.
    effect->processReplacing(effect, b.inputs, b.outputs, 0);  // no frames: nothing happens
    effect->processReplacing(effect, b.inputs, b.outputs, -3);
    EXPECT_TRUE(HostBoundary::resetPending(*plugin));
    EXPECT_EQ(plugin->processed.size(), 1u);
    effect->processReplacing(effect, b.inputs, b.outputs, 16);
    effect->processReplacing(effect, b.inputs, b.outputs, 16);
    EXPECT_EQ(plugin->resets, resetsBefore + 1);
    EXPECT_FALSE(HostBoundary::resetPending(*plugin));
    ASSERT_EQ(plugin->processed.size(), 3u);
    EXPECT_TRUE(plugin->processed[1].resetBefore);
    EXPECT_FALSE(plugin->processed[2].resetBefore);
}

TEST_F(BoundaryTest, SeparateOutputsStartSilentInPlaceOnesAreLeftAlone) {
    open();
    StereoBuffers b(32);
    effect->processReplacing(effect, b.inputs, b.outputs, 32);
    // This reference points into a vector that grows with each block, so it must not be used after
    // the next processReplacing call. The same holds for inPlace below.
    const auto& separate = plugin->processed.back();
    EXPECT_EQ(separate.block.inputs, b.inputs);
    EXPECT_EQ(separate.block.outputs, b.outputs);
    EXPECT_EQ(separate.block.numInputs, 2);
    EXPECT_EQ(separate.block.numOutputs, 2);
    // The buffers were filled with 9, so zeros here can only come from clearing before process().
    for (const auto& channel : separate.outputsAtStart) EXPECT_EQ(channel, std::vector<float>(32, 0.0f));

    // Here the outputs are the input buffers themselves, and clearing them would wipe the signal
    // before the plugin reads it.
    effect->processReplacing(effect, b.inputs, b.inputs, 32);
    const auto& inPlace = plugin->processed.back();
    EXPECT_EQ(inPlace.outputsAtStart[0], b.input(0));
    EXPECT_EQ(inPlace.outputsAtStart[1], b.input(1));

    // Crossed in-place buffers are still inputs: not cleared either.
    float* crossed[2] = {b.inputs[1], b.inputs[0]};
    effect->processReplacing(effect, b.inputs, crossed, 32);
    EXPECT_EQ(plugin->processed.back().outputsAtStart[0], b.input(1));

    // No inputs at all: every output is cleared; null channels are skipped.
    StereoBuffers c(32);
    float* someOutputs[2] = {nullptr, c.outputs[1]};
    effect->processReplacing(effect, nullptr, someOutputs, 32);
    EXPECT_TRUE(plugin->processed.back().outputsAtStart[0].empty());
    EXPECT_EQ(plugin->processed.back().outputsAtStart[1], std::vector<float>(32, 0.0f));
    effect->processReplacing(effect, nullptr, nullptr, 32);
    EXPECT_EQ(plugin->processed.back().block.outputs, nullptr);
    // Clearing stopped at the block's end.
    EXPECT_TRUE(b.guardsIntact());
    EXPECT_TRUE(c.guardsIntact());
}

TEST_F(BoundaryTest, MidiReachesTheBlockSortedAndInsideIt) {
    open();
    StereoBuffers b(256);
    const int offsets[] = {5, 0, 5, 300, 255};
    std::uint8_t note = 1;
    // Notes are numbered 1 to 5 in order of arrival, which lets the order be checked after
    // sorting.
    for (int offset : offsets) plugin->queueIncomingMidi(MidiEvent{offset, 0x90, note++, 100, 3});
    effect->processReplacing(effect, b.inputs, b.outputs, 256);
    const auto& events = plugin->processed.back().events;
    ASSERT_EQ(events.size(), 5u);
    // Sorted first (stable: equal offsets keep their arrival order), then pulled inside the block.
    const int expectedOffsets[] = {0, 5, 5, 255, 255};
    // Note 4 at offset 300 sorts behind note 5 at 255 and is then pulled back to 255, the last
    // frame. If offsets were limited before sorting, both would be at 255 and note 4 would stay
    // ahead of note 5.
    const int expectedNotes[] = {2, 1, 3, 5, 4};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(events[static_cast<std::size_t>(i)].deltaFrames, expectedOffsets[i]) << i;
        EXPECT_EQ(events[static_cast<std::size_t>(i)].data1, expectedNotes[i]) << i;
    }
    EXPECT_EQ(HostBoundary::queuedMidiCount(*plugin), 0);
    effect->processReplacing(effect, b.inputs, b.outputs, 256);
    EXPECT_TRUE(plugin->processed.back().events.empty());
}

TEST_F(BoundaryTest, TransportDefaultsAndHostTime) {
    open();
    StereoBuffers b(8);
    effect->processReplacing(effect, b.inputs, b.outputs, 8);  // host answers no time info
    {
        // The inner scope ends this reference before the next block is recorded, since adding to
        // the vector may move its elements.
        const AudioBlock& block = plugin->processed.back().block;
        EXPECT_FALSE(block.hasTransport);
        EXPECT_EQ(block.tempo, 120.0);
        EXPECT_EQ(block.timeSigNumerator, 4);
        EXPECT_EQ(block.timeSigDenominator, 4);
        const auto query = host.callsOf(audioMasterGetTime);
        // One block asks the host for the time exactly once.
        ASSERT_EQ(query.size(), 1u);
        EXPECT_EQ(query[0].value, 0x3E00);
    }

    VstTimeInfo time{};
    time.samplePos = 4410.0;
    time.tempo = 98.0;
    time.flags = kVstTransportPlaying;  // a tempo without kVstTempoValid does not count
    // The host is given a pointer, so the changes made to time further down are seen by the next
    // block without setting it again.
    host.timeAnswer = &time;
    effect->processReplacing(effect, b.inputs, b.outputs, 8);
    {
        const AudioBlock& block = plugin->processed.back().block;
        EXPECT_TRUE(block.hasTransport);
        EXPECT_TRUE(block.playing);
        EXPECT_FALSE(block.tempoValid);
        EXPECT_EQ(block.tempo, 120.0);
        EXPECT_EQ(block.samplePosition, 4410.0);
    }

    // The playing flag is left out on purpose of the combination, so recording and cycling are
    // seen to be independent of it.
    time.flags = kVstTransportRecording | kVstTransportCycleActive | kVstTempoValid | kVstPpqPosValid | kVstBarsValid |
                 kVstCyclePosValid | kVstTimeSigValid;
    time.ppqPos = 17.5;
    time.barStartPos = 16.0;
    time.cycleStartPos = 8.0;
    time.cycleEndPos = 24.0;
    time.timeSigNumerator = 7;
    time.timeSigDenominator = 8;
    effect->processReplacing(effect, b.inputs, b.outputs, 8);
    const AudioBlock& block = plugin->processed.back().block;
    EXPECT_FALSE(block.playing);
    EXPECT_TRUE(block.recording);
    EXPECT_TRUE(block.cycleActive);
    EXPECT_TRUE(block.tempoValid);
    EXPECT_EQ(block.tempo, 98.0);
    EXPECT_TRUE(block.ppqValid);
    EXPECT_EQ(block.ppqPosition, 17.5);
    EXPECT_EQ(block.barStartPosition, 16.0);
    EXPECT_EQ(block.cycleStart, 8.0);
    EXPECT_EQ(block.cycleEnd, 24.0);
    EXPECT_EQ(block.timeSigNumerator, 7);
    EXPECT_EQ(block.timeSigDenominator, 8);
}

TEST_F(BoundaryTest, OutgoingMidiIsSentOnlyWhenThePluginSendsMidi) {
    open();
    StereoBuffers b(8);
    // The plugin sends these two messages with every block, including both blocks below.
    plugin->toSend = {MidiEvent{3, 0x80, 60, 0, 3}, MidiEvent{5, 0xC0, 7, 0, 2}};
    effect->processReplacing(effect, b.inputs, b.outputs, 8);
    EXPECT_TRUE(host.callsOf(audioMasterProcessEvents).empty());
    // Messages the plugin may not send are dropped and not kept. Otherwise the next block would
    // deliver four instead of two.
    EXPECT_EQ(HostBoundary::outgoingMidiCount(*plugin), 0);

    plugin->setMidiAbilities(false, false, true);
    effect->processReplacing(effect, b.inputs, b.outputs, 8);
    ASSERT_EQ(host.callsOf(audioMasterProcessEvents).size(), 1u);
    const std::vector<VstMidiEvent> received = host.midiReceived();
    ASSERT_EQ(received.size(), 2u);
    const VstMidiEvent& first = received[0];
    EXPECT_EQ(first.type, kVstMidiType);
    EXPECT_EQ(first.byteSize, 32);
    EXPECT_EQ(first.deltaFrames, 3);
    // midiData holds plain chars, which may be signed. Without the cast, status bytes from 0x80 up
    // could compare as negative numbers.
    EXPECT_EQ(static_cast<std::uint8_t>(first.midiData[0]), 0x80);
    EXPECT_EQ(first.midiData[1], 60);
    EXPECT_EQ(first.midiData[3], 0);
    EXPECT_EQ(first.noteLength, 0);
    EXPECT_EQ(static_cast<std::uint8_t>(received[1].midiData[0]), 0xC0);
    EXPECT_EQ(HostBoundary::outgoingMidiCount(*plugin), 0);
}
