// The library's one exported function and its inverse, effClose.
#include "framework/Plugin.h"
#include "host/EffectCallbacks.h"
#include "host/HostBoundary.h"
#include "host/VstAbi.h"
#include "host/VstInstance.h"

namespace veltra {

void destroyEffect(AEffect* effect) noexcept {
    auto* instance = static_cast<VstInstance*>(effect->object);
    Plugin* plugin = &instance->plugin;
    delete instance;  // unlinks the plug-in from the host first
    delete plugin;
}

void HostBoundary::describe(Plugin& plugin, AEffect& effect) noexcept {
    effect.magic = kEffectMagic;
    effect.dispatcher = dispatchEffect;
    effect.setParameter = setParameterCallback;
    effect.getParameter = getParameterCallback;
    effect.processReplacing = processReplacingCallback;
    effect.numPrograms = plugin.programs.empty() ? 1 : static_cast<VstInt32>(plugin.programs.size());
    effect.numParams = plugin.parameterCount();
    effect.numInputs = plugin.numInputs;
    effect.numOutputs = plugin.numOutputs;
    effect.flags = effFlagsCanReplacing | effFlagsProgramChunks | (plugin.isSynth ? effFlagsIsSynth : 0);
    effect.initialDelay = plugin.latency;
    effect.ioRatio = 1.0f;
    effect.uniqueID = plugin.uniqueId;
    effect.version = plugin.version;
}

}  // namespace veltra

// Called by the host once per instance it wants, on its own thread. Returns
// null when the host reports version 0 or memory runs out; nothing stays
// allocated then.
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    if (host != nullptr && host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

    veltra::Plugin* plugin = veltra::createPlugin();
    if (plugin == nullptr) return nullptr;
    auto* instance = new veltra::VstInstance(*plugin, host);
    if (instance == nullptr) {
        delete plugin;
        return nullptr;
    }
    veltra::HostBoundary::describe(*plugin, instance->record);
    instance->record.object = instance;
    return &instance->record;
}
