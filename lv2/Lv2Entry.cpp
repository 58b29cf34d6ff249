// The library's one exported function, lv2_descriptor, and the descriptor's
// callbacks. Each callback answers a null handle by doing nothing.
#include "lv2/Lv2Abi.h"
#include "lv2/Lv2Instance.h"
#include "lv2/PluginUri.h"

namespace veltra {

namespace {

Lv2Instance* instanceOf(LV2_Handle handle) noexcept { return static_cast<Lv2Instance*>(handle); }

// The rate is the instance's; the bundle path and the host's features are not
// needed (the plug-in requires no feature).
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*) {
    return Lv2Instance::create(sampleRate);
}

void connectPort(LV2_Handle handle, std::uint32_t port, void* location) {
    if (Lv2Instance* instance = instanceOf(handle)) instance->connect(port, location);
}

void activate(LV2_Handle handle) {
    if (Lv2Instance* instance = instanceOf(handle)) instance->activate();
}

void run(LV2_Handle handle, std::uint32_t frames) {
    if (Lv2Instance* instance = instanceOf(handle)) instance->run(frames);
}

void deactivate(LV2_Handle handle) {
    if (Lv2Instance* instance = instanceOf(handle)) instance->deactivate();
}

void cleanup(LV2_Handle handle) { delete instanceOf(handle); }

// No extension: no state interface (the input ports are the whole state), no
// worker, no options.
const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    lv2ports::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

}  // namespace

}  // namespace veltra

// Descriptor 0 is the equalizer; there is no other.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    return index == 0 ? &veltra::kDescriptor : nullptr;
}
