// Who the LV2 edition is: its URI under the vendor's placeholder domain (the
// one the packages' maintainer address uses), its release version (LV2 wants
// even minor and micro numbers for a release) and its files. A URI is frozen
// with its port set: hosts save sessions by it.
#pragma once

#include "lv2/PluginUri.h"

using namespace veltra;

namespace lv2ttl {

using lv2ports::kPluginUri;
inline constexpr const char* kPresetUriBase = "https://norrveld.example/plugins/veltra-lumora/presets#";
inline constexpr const char* kPluginName = "Veltra Lumora Equalizer";
inline constexpr const char* kMaintainerName = "Norrveld Audio";
inline constexpr const char* kMaintainerMail = "mailto:packages@norrveld.example";
inline constexpr const char* kMaintainerHome = "https://norrveld.example/";
inline constexpr int kMinorVersion = 2;
inline constexpr int kMicroVersion = 0;
static_assert(kMinorVersion % 2 == 0 && kMicroVersion % 2 == 0, "a release has even minor and micro versions");

inline constexpr const char* kLibraryFile = "veltra-lumora.so";
inline constexpr const char* kPluginFile = "veltra-lumora.ttl";
inline constexpr const char* kPresetsFile = "presets.ttl";
inline constexpr const char* kManifestFile = "manifest.ttl";

}  // namespace lv2ttl
