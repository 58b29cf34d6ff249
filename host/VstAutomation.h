// The VST 2.4 boundary's sink for published values: each one goes to the host
// as audioMasterAutomate at the moment the plug-in publishes it, so the host
// hears them in the plug-in's own order. Made only with a host callback and a
// record (a plug-in without a host gets no sink: its values stay in their
// cells), so the audio path tests nothing before the call.
#pragma once

#include "framework/PublishedValueSink.h"
#include "host/VstAbi.h"

namespace veltra {

class VstAutomation final : public PublishedValueSink {
public:
    VstAutomation(AEffect* record, audioMasterCallback callback) noexcept : effect(record), host(callback) {}

    void valuePublished(int index, float normalized) noexcept override {
        host(effect, audioMasterAutomate, index, 0, nullptr, normalized);
    }

    AEffect* effect;
    audioMasterCallback host;
};

}  // namespace veltra
