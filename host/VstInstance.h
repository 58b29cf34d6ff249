// One plug-in as its VST 2.4 host sees it: the record handed to the host, the
// host's callback, the automation sink and the storage for outgoing MIDI.
// Every link to the host lives here, none in the Plugin. Made by the entry
// point and destroyed by effClose; record.object points to the instance.
#pragma once

#include "framework/Plugin.h"
#include "host/VstAbi.h"
#include "host/VstAutomation.h"

namespace veltra {

struct VstInstance {
    // Links the plug-in's published values to the host's callback; without
    // one (null) the plug-in publishes nowhere.
    VstInstance(Plugin& effectPlugin, audioMasterCallback callback) noexcept
        : plugin(effectPlugin), host(callback), automation(&record, callback) {
        plugin.publishValuesTo(callback != nullptr ? &automation : nullptr);
    }
    ~VstInstance() { plugin.publishValuesTo(nullptr); }
    VstInstance(const VstInstance&) = delete;
    VstInstance& operator=(const VstInstance&) = delete;

    Plugin& plugin;
    AEffect record{};
    audioMasterCallback host;
    VstAutomation automation;
    // Handed to the host after a block that produced MIDI: part of the
    // instance, so sending allocates nothing.
    VstMidiEvent outgoingMidiEvents[Plugin::kMaxMidiEvents] = {};
    VstEventList<Plugin::kMaxMidiEvents> outgoingEvents = {};
};

}  // namespace veltra
