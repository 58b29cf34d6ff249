// The VST 2.4 boundary's sink for published values: each one goes to the host
// as audioMasterAutomate at the moment the plug-in publishes it, so the host
// hears them in the plug-in's own order. With no host callback (or no
// record) the value stays in its cell only.
#pragma once

#include "framework/PublishedValueSink.h"
#include "host/VstAbi.h"

class VstAutomation final : public PublishedValueSink {
public:
    VstAutomation(AEffect* record, audioMasterCallback callback) noexcept : effect(record), host(callback) {}

    void valuePublished(int index, float normalized) noexcept override {
        if (host != nullptr && effect != nullptr) host(effect, audioMasterAutomate, index, 0, nullptr, normalized);
    }

    AEffect* effect;
    audioMasterCallback host;
};
