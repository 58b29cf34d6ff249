/*
 * Checks what VSTPluginMain builds and how the record's direct callbacks behave: the fields taken
 * from the plug-in, loads that are refused, a missing host, and null or out-of-range arguments.
 * The last test follows the opposite direction, from the plug-in's own writes to the host
 * callback. The fixture's TearDown closes whatever effect is left and expects no live plug-in, so
 * a test must leave the record in a state that can be closed, and a refused load must leave
 * nothing alive.
 */
#include <cstring>
#include <limits>

#include "host/BoundaryFixture.h"
#include "host/HostBoundary.h"
#include "host/VstInstance.h"

using namespace veltra;

// Compares the record with the default test plug-in, then follows object back to the instance that
// owns both.
TEST_F(BoundaryTest, RecordCarriesThePluginsIdentity) {
    open();
    EXPECT_EQ(effect->magic, 0x56737450);
    EXPECT_EQ(effect->numParams, 4);
    EXPECT_EQ(effect->numPrograms, 1);  // no programs still means one
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, 48);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.0f);
    EXPECT_EQ(effect->uniqueID, 0x54657374);
    EXPECT_EQ(effect->version, 7);
    ASSERT_NE(effect->object, nullptr);  // the boundary's instance, which holds the host links
    const auto* instance = static_cast<const VstInstance*>(effect->object);
    // The record is a member of the instance, so object leads from the record to the very
    // structure that contains it.
    EXPECT_EQ(&instance->record, effect);
    EXPECT_EQ(&instance->plugin, plugin);
    // With process null, processReplacing is the only audio entry a host can call.
    EXPECT_EQ(effect->process, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    EXPECT_EQ(effect->user, nullptr);
    EXPECT_EQ(effect->resvd1, 0);
    EXPECT_EQ(effect->resvd2, 0);
    EXPECT_EQ(instance->host, hostkit::RecordingHost::callback);
    EXPECT_EQ(instance->automation.effect, effect);
    EXPECT_EQ(instance->automation.host, hostkit::RecordingHost::callback);
    const auto version = host.callsOf(audioMasterVersion);
    // Loading asks the host for its version exactly once.
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].index, 0);
    EXPECT_EQ(version[0].value, 0);
}

TEST_F(BoundaryTest, ProgramsAndSynthFlagReachTheRecord) {
    PluginFactory::configure = [](CountedPlugin& p) {
        // The first flag is the synth one: it adds 256 to the flags of a plain effect and changes
        // the category answer.
        p.setMidiAbilities(true, false, false);
        p.setLatency(64);
        const float values[] = {0.0f};
        p.addProgram("One", values, 1);
        p.addProgram("Two", values, 1);
        p.addProgram("Three", values, 1);
    };
    open();
    EXPECT_EQ(effect->numPrograms, 3);
    EXPECT_EQ(effect->flags, 48 | 256);
    EXPECT_EQ(effect->initialDelay, 64);
    EXPECT_EQ(dispatch(effGetPlugCategory), kPlugCategSynth);
}

// The fixture's effect stays null here, so TearDown closes nothing and its live count alone shows
// whether a refused load left a plug-in behind.
TEST_F(BoundaryTest, RefusedLoadsLeaveNothingBehind) {
    // A host that reports version 0 is turned away before the factory runs.
    host.versionAnswer = 0;
    EXPECT_EQ(VSTPluginMain(hostkit::RecordingHost::callback), nullptr);
    EXPECT_EQ(PluginFactory::last, nullptr);  // nothing was even created

    host.versionAnswer = 2400;
    PluginFactory::fail = true;
    EXPECT_EQ(VSTPluginMain(hostkit::RecordingHost::callback), nullptr);
}

TEST_F(BoundaryTest, NullHostStillGivesAWorkingEffect) {
    // Called directly, because open() passes the recording host; the plugin pointer must then be
    // set by hand.
    effect = VSTPluginMain(nullptr);
    ASSERT_NE(effect, nullptr);
    plugin = PluginFactory::last;
    EXPECT_EQ(static_cast<const VstInstance*>(effect->object)->host, nullptr);
    plugin->setParameterAndNotify(0, 0.75f);  // nobody to tell: stored only
    EXPECT_EQ(effect->getParameter(effect, 0), 0.75f);
    float in[2][8] = {}, out[2][8];
    float* inputs[2] = {in[0], in[1]};
    float* outputs[2] = {out[0], out[1]};
    effect->processReplacing(effect, inputs, outputs, 8);
    ASSERT_EQ(plugin->processed.size(), 1u);
    // Transport comes from the host, so without one the block has to be marked as having none.
    EXPECT_FALSE(plugin->processed[0].block.hasTransport);
}

TEST_F(BoundaryTest, NullObjectOrEffectAnswersZeroEverywhere) {
    open();
    // Kept so the record can be made whole again: TearDown closes through it, and a close with a
    // null object would free nothing.
    void* saved = effect->object;
    effect->object = nullptr;
    char buffer[128];
    for (VstInt32 opcode = -1; opcode <= 80; ++opcode) {
        std::memset(buffer, 'x', sizeof buffer);
        // Calls the record's dispatcher itself. The range includes effClose, on which the
        // fixture's helper would clear the effect pointer and end the loop's use of it.
        EXPECT_EQ(effect->dispatcher(effect, opcode, 0, 0, buffer, 0.0f), 0) << opcode;
        EXPECT_EQ(buffer[0], 'x') << opcode;
    }
    effect->setParameter(effect, 0, 1.0f);
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    // Null buffers with a non-zero frame count: the call must return before it touches them.
    effect->processReplacing(effect, nullptr, nullptr, 64);
    effect->object = saved;
    // Still the default, 0 in the range -16 to 16, so the write of 1.0 above never arrived.
    EXPECT_EQ(plugin->getParameterNormalized(0), 0.5f);
    EXPECT_TRUE(plugin->processed.empty());

    EXPECT_EQ(effect->dispatcher(nullptr, effGetVendorVersion, 0, 0, nullptr, 0.0f), 0);
    effect->setParameter(nullptr, 0, 1.0f);
    EXPECT_EQ(effect->getParameter(nullptr, 0), 0.0f);
    effect->processReplacing(nullptr, nullptr, nullptr, 64);
}

TEST_F(BoundaryTest, ParameterCallbacksClampAndIgnoreBadIndices) {
    open();
    effect->setParameter(effect, 0, 1.5f);
    EXPECT_EQ(effect->getParameter(effect, 0), 1.0f);
    // The value before this is 1.0, so reading 0 shows that NaN was stored as the bottom of the
    // range, not ignored.
    effect->setParameter(effect, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(effect->getParameter(effect, 0), 0.0f);
    // Four parameters, so 4 is the first index past the end. Writes there are dropped and reads
    // give 0.
    effect->setParameter(effect, 4, 0.3f);
    effect->setParameter(effect, -1, 0.3f);
    EXPECT_EQ(effect->getParameter(effect, 4), 0.0f);
    EXPECT_EQ(effect->getParameter(effect, -1), 0.0f);
}

// The plug-in's own writes reach the host as audioMasterAutomate from the
// instance's record, with the stored cell, in the order they were made.
TEST_F(BoundaryTest, PublishedValuesReachTheHostAsAutomation) {
    open();
    // Marks the record here, so calls made while loading are left out of the count.
    const std::size_t mark = host.mark();
    plugin->setParameterAndNotify(1, std::numeric_limits<float>::quiet_NaN());  // stored as 0
    plugin->setParameterAndNotify(0, 2.0f);                                     // stored as 1
    // Sends the stored value again without writing one, so the third message repeats the second.
    plugin->notifyParameter(0);
    const auto sent = host.automations(effect, mark);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].index, 1);
    EXPECT_EQ(sent[0].opt, 0.0f);
    EXPECT_EQ(sent[1].index, 0);
    EXPECT_EQ(sent[1].opt, 1.0f);
    EXPECT_EQ(sent[2].index, 0);
    EXPECT_EQ(sent[2].opt, 1.0f);
    EXPECT_EQ(sent[0].effect, effect);
    EXPECT_EQ(sent[0].value, 0);
}
