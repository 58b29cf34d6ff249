// The real-time callbacks: parameter values and the audio block adapter.
#include <cstring>

#include "framework/Plugin.h"
#include "host/EffectCallbacks.h"
#include "framework/FlushToZero.h"
#include "host/HostBoundary.h"
#include "host/VstInstance.h"

namespace veltra {

namespace {

// A null effect and an effect whose object is not set both come out as null, so the callbacks need
// just one test on the result.
VstInstance* instanceOf(AEffect* effect) noexcept {
    return effect != nullptr ? static_cast<VstInstance*>(effect->object) : nullptr;
}

// Stable: messages with equal offsets keep their arrival order.
void sortByOffset(MidiEvent* events, int count) noexcept {
    // Insertion sort in place: nothing is allocated, and events already in order cost one
    // comparison each. The strict > in the inner loop keeps equal offsets in arrival order.
    // Offsets 5, 2, 5 become 2, 5, 5: the 2 moves ahead of the first 5, and the last 5 stops
    // behind it.
    for (int i = 1; i < count; ++i) {
        const MidiEvent moving = events[i];
        int j = i - 1;
        while (j >= 0 && events[j].deltaFrames > moving.deltaFrames) {
            events[j + 1] = events[j];
            --j;
        }
        events[j + 1] = moving;
    }
}

void readTransport(audioMasterCallback host, AEffect* effect, AudioBlock& block) noexcept {
    if (host == nullptr || effect == nullptr) return;
    constexpr VstIntPtr kWanted = kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstCyclePosValid | kVstTimeSigValid;
    // The mask only asks. What the host really filled in is told by the flags of its answer, so
    // each optional field below is tested there before it is copied; a field without its flag
    // keeps the value the block was created with.
    const VstIntPtr answer = host(effect, audioMasterGetTime, 0, kWanted, nullptr, 0.0f);
    const auto* time = reinterpret_cast<const VstTimeInfo*>(answer);
    if (time == nullptr) return;
    block.hasTransport = true;
    block.samplePosition = time->samplePos;
    // These three flags are states in themselves and have no separate valid bit, so they are read
    // whenever there is an answer.
    block.playing = (time->flags & kVstTransportPlaying) != 0;
    block.cycleActive = (time->flags & kVstTransportCycleActive) != 0;
    block.recording = (time->flags & kVstTransportRecording) != 0;
    if ((time->flags & kVstTempoValid) != 0) {
        block.tempoValid = true;
        block.tempo = time->tempo;
    }
    if ((time->flags & kVstPpqPosValid) != 0) {
        block.ppqValid = true;
        block.ppqPosition = time->ppqPos;
    }
    if ((time->flags & kVstBarsValid) != 0) block.barStartPosition = time->barStartPos;
    if ((time->flags & kVstCyclePosValid) != 0) {
        block.cycleStart = time->cycleStartPos;
        block.cycleEnd = time->cycleEndPos;
    }
    if ((time->flags & kVstTimeSigValid) != 0) {
        block.timeSigNumerator = time->timeSigNumerator;
        block.timeSigDenominator = time->timeSigDenominator;
    }
}

// Outputs that are not also inputs start the block as silence; an output
// that is one of the inputs is processed in place and left alone.
void clearOutputs(int numInputs, int numOutputs, float** inputs, float** outputs, int frames) noexcept {
    if (outputs == nullptr) return;
    for (int c = 0; c < numOutputs; ++c) {
        float* out = outputs[c];
        if (out == nullptr) continue;
        bool inPlace = false;
        // Compares with every input, not just the one of the same channel: output 0 may share its
        // buffer with input 1, and clearing it would wipe that input before process reads it.
        for (int i = 0; inputs != nullptr && i < numInputs && !inPlace; ++i) inPlace = inputs[i] == out;
        if (!inPlace) std::memset(out, 0, static_cast<std::size_t>(frames) * sizeof(float));
    }
}

// Hands a block's outgoing messages to the host in the plug-in's own event
// storage, so sending allocates nothing.
void sendMidi(audioMasterCallback host, AEffect* effect, const MidiEvent* messages, int count, VstMidiEvent* records,
              VstEventList<Plugin::kMaxMidiEvents>& list) noexcept {
    for (int i = 0; i < count; ++i) {
        const MidiEvent& message = messages[i];
        VstMidiEvent& event = records[i];
        // Zeroes the fields that are not set below, so no value from an earlier block reaches the
        // host in a reused record.
        std::memset(&event, 0, sizeof event);
        event.type = kVstMidiType;
        event.byteSize = static_cast<VstInt32>(sizeof(VstMidiEvent));
        event.deltaFrames = message.deltaFrames;
        event.midiData[0] = static_cast<char>(message.status);
        event.midiData[1] = static_cast<char>(message.data1);
        event.midiData[2] = static_cast<char>(message.data2);
        // The list holds pointers into records, so both must stay alive and unchanged until the
        // host call returns.
        list.events[i] = reinterpret_cast<VstEvent*>(&event);
    }
    list.numEvents = count;
    list.reserved = 0;
    host(effect, audioMasterProcessEvents, 0, 0, &list, 0.0f);
}

}  // namespace

void setParameterCallback(AEffect* effect, VstInt32 index, float value) {
    if (VstInstance* instance = instanceOf(effect)) instance->plugin.setParameterNormalized(index, value);
}

float getParameterCallback(AEffect* effect, VstInt32 index) {
    const VstInstance* instance = instanceOf(effect);
    return instance != nullptr ? instance->plugin.getParameterNormalized(index) : 0.0f;
}

void processReplacingCallback(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames) {
    VstInstance* instance = instanceOf(effect);
    // runBlock relies on at least one frame: it uses frames - 1 as the last valid offset and
    // frames as a memory size.
    if (instance == nullptr || sampleFrames < 1) return;
    HostBoundary::runBlock(*instance, inputs, outputs, sampleFrames);
}

void HostBoundary::runBlock(VstInstance& instance, float** inputs, float** outputs, int frames) noexcept {
    Plugin& plugin = instance.plugin;
    const FlushToZeroGuard flushToZero;

    if (!plugin.prepared) {
        // The first block prepares the plug-in if nothing has done so yet. With no block size
        // announced, this block's own length stands in for it.
        plugin.prepare(plugin.maxBlockSize > 0 ? plugin.maxBlockSize : frames, plugin.sampleRate);
        plugin.prepared = true;
    }
    // Taking the request also clears it, so several loads between two blocks cost one reset. It
    // comes after prepare and before any event or sample of this block is handled.
    if (takeResetRequest(plugin)) plugin.reset();
    // Engines cope with blocks longer than announced; the block is never split.
    if (frames > plugin.maxBlockSize) plugin.maxBlockSize = frames;

    AudioBlock block;
    block.inputs = inputs;
    block.outputs = outputs;
    block.numInputs = plugin.numInputs;
    block.numOutputs = plugin.numOutputs;
    block.numFrames = frames;

    const int queued = plugin.midiInCount < Plugin::kMaxMidiEvents ? plugin.midiInCount : Plugin::kMaxMidiEvents;
    if (queued > 1) sortByOffset(plugin.midiIn, queued);
    // Late events are moved to the last frame: in a block of 64, offset 100 becomes 63. Doing this
    // after the sort keeps their order in time, which equal offsets would otherwise hide. Negative
    // offsets were already raised to 0 on queueing.
    for (int i = 0; i < queued; ++i) {
        if (plugin.midiIn[i].deltaFrames >= frames) plugin.midiIn[i].deltaFrames = frames - 1;
    }
    block.events = plugin.midiIn;
    block.numEvents = queued;
    block.sampleRate = plugin.sampleRate;

    readTransport(instance.host, &instance.record, block);
    clearOutputs(plugin.numInputs, plugin.numOutputs, inputs, outputs, frames);

    plugin.midiOutCount = 0;
    plugin.process(block);
    // Emptied only after process, because block.events points straight into this queue.
    plugin.midiInCount = 0;

    if (plugin.midiOutCount > 0 && instance.host != nullptr && plugin.sendsMidi) {
        sendMidi(instance.host, &instance.record, plugin.midiOut, plugin.midiOutCount, instance.outgoingMidiEvents,
                 instance.outgoingEvents);
    }
    // The count is cleared even when there is no host or the plug-in does not send, so unsent
    // messages are dropped and not carried into the next block.
    plugin.midiOutCount = 0;
}

}  // namespace veltra
