// Our own declarations of the LV2 core C interface: the records and the entry
// point a host and this plug-in exchange, written from the published LV2 core
// interface (natural C layout on each target), so that a build needs no
// LV2 development package. Only what we use is declared.
#pragma once

#include <cstdint>

extern "C" {

// An instance as the host holds it: opaque to the host.
using LV2_Handle = void*;

// A host feature offered at instantiation: its URI and its data.
struct LV2_Feature {
    const char* URI;
    void* data;
};

struct LV2_Descriptor {
    const char* URI;
    // Instantiation class (never concurrent with the audio class of the same
    // instance): instantiate, activate, deactivate, cleanup.
    LV2_Handle (*instantiate)(const LV2_Descriptor* descriptor, double sample_rate, const char* bundle_path,
                              const LV2_Feature* const* features);
    // Audio class: connect_port and run.
    void (*connect_port)(LV2_Handle instance, std::uint32_t port, void* data_location);
    void (*activate)(LV2_Handle instance);
    void (*run)(LV2_Handle instance, std::uint32_t sample_count);
    void (*deactivate)(LV2_Handle instance);
    void (*cleanup)(LV2_Handle instance);
    // Discovery class: any thread, any time.
    const void* (*extension_data)(const char* uri);
};

// The library's one export: descriptor number index, null past the last.
using LV2_Descriptor_Function = const LV2_Descriptor* (*)(std::uint32_t index);

}  // extern "C"

// The descriptor record's layout on 64-bit and 32-bit targets.
static_assert(sizeof(void*) != 8 || sizeof(LV2_Descriptor) == 64, "LV2_Descriptor is 8 pointers on 64-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(LV2_Descriptor) == 32, "LV2_Descriptor is 8 pointers on 32-bit targets");
