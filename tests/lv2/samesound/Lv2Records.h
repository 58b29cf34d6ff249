// The few records of the LV2 core C interface a host needs to run a plug-in
// (the plug-in's descriptor and the feature list it is handed), declared here
// so the test builds for every target without the LV2 headers in its sysroot.
#pragma once

#include <cstdint>

namespace lv2rec {

using Handle = void*;

struct Feature {
    const char* uri;
    void* data;
};

struct Descriptor {
    const char* uri;
    Handle (*instantiate)(const Descriptor* descriptor, double sampleRate, const char* bundlePath,
                          const Feature* const* features);
    void (*connectPort)(Handle instance, std::uint32_t port, void* data);
    void (*activate)(Handle instance);
    void (*run)(Handle instance, std::uint32_t sampleCount);
    void (*deactivate)(Handle instance);
    void (*cleanup)(Handle instance);
    const void* (*extensionData)(const char* uri);
};

using DescriptorFunction = const Descriptor* (*)(std::uint32_t index);

inline constexpr const char* kUri = "https://norrveld.example/plugins/veltra-lumora";

}  // namespace lv2rec
