// The callbacks of the AEffect record that the entry point hands to the host.
// Each finds its instance (host/VstInstance.h), and through it the Plugin,
// through effect->object and answers 0 (or does nothing) when the effect or
// its object is null.
#pragma once

#include "host/VstAbi.h"

namespace veltra {

// Any host thread, also during processing (the host keeps the configuration
// opcodes and effProcessEvents away from a running block).
VstIntPtr dispatchEffect(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                         float opt);
// Any host thread, any time.
void setParameterCallback(AEffect* effect, VstInt32 index, float value);
float getParameterCallback(AEffect* effect, VstInt32 index);
// The host's audio thread. Allocates nothing, takes no lock.
void processReplacingCallback(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);

// Destroys the plugin and frees the record made by VSTPluginMain.
void destroyEffect(AEffect* effect) noexcept;

}  // namespace veltra
