// The host boundary's way into a Plugin: the one class the framework lets see
// its state. The entry point, the dispatcher and the block adapter run here;
// everything else reaches a Plugin through its public operations.
//
// Threads as for the callbacks (host/EffectCallbacks.h): runBlock on the
// host's audio thread, dispatch on any host thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/Plugin.h"
#include "host/VstAbi.h"

namespace veltra {

struct VstInstance;

class HostBoundary {
public:
    // The entry point: the record's numbers and flags from the plug-in (all
    // but object, which the entry point points at the instance).
    static void describe(Plugin& plugin, AEffect& effect) noexcept;

    // One dispatcher call on a live plug-in (effClose included).
    static VstIntPtr dispatch(Plugin& plugin, AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                              void* ptr, float opt) noexcept;

    // Runs one host block through an instance's plugin (the block adapter). frames >= 1.
    static void runBlock(VstInstance& instance, float** inputs, float** outputs, int frames) noexcept;
    // True once after a program or chunk load: the block adapter then resets
    // the engine before its next block.
    static bool takeResetRequest(Plugin& plugin) noexcept {
        return plugin.resetPending.exchange(false, std::memory_order_acq_rel);
    }

    // What the host side knows of a plug-in's state; read-only, for the
    // tests and tools that check the boundary.
    static double sampleRate(const Plugin& plugin) noexcept { return plugin.sampleRate; }
    static std::int32_t maxBlockSize(const Plugin& plugin) noexcept { return plugin.maxBlockSize; }
    static bool resetPending(const Plugin& plugin) noexcept {
        return plugin.resetPending.load(std::memory_order_acquire);
    }
    static int currentProgram(const Plugin& plugin) noexcept { return plugin.currentProgram; }
    static int queuedMidiCount(const Plugin& plugin) noexcept { return plugin.midiInCount; }
    static const MidiEvent& queuedMidi(const Plugin& plugin, int i) noexcept { return plugin.midiIn[i]; }
    static int outgoingMidiCount(const Plugin& plugin) noexcept { return plugin.midiOutCount; }

private:
    static VstIntPtr processEvents(Plugin& plugin, const VstEvents* list) noexcept;
    static VstIntPtr pinProperties(const Plugin& plugin, VstInt32 index, void* ptr, bool input) noexcept;
    static VstIntPtr canDo(const Plugin& plugin, const char* text) noexcept;
    static VstIntPtr programNameIndexed(const Plugin& plugin, VstInt32 index, void* ptr) noexcept;
    static void currentProgramName(const Plugin& plugin, void* ptr) noexcept;
};

}  // namespace veltra
