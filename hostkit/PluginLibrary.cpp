/*
 * Opens a plug-in with dlopen and keeps the first entry point dlsym finds, storing a failure kind
 * when either step fails, and closes a handle it still holds on destruction.
 */
#include "hostkit/PluginLibrary.h"

#include <dlfcn.h>

namespace hostkit {

PluginLibrary::PluginLibrary(const std::string& path, std::initializer_list<const char*> entryNames) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : "unknown reason";
        failed = Failure::NotLoadable;
        return;
    }
    for (const char* name : entryNames) {
        entry = reinterpret_cast<VstPluginMainProc>(::dlsym(handle, name));
        if (entry != nullptr) return;
    }
    ::dlclose(handle);
    // Cleared so that the destructor does not close the library a second time.
    handle = nullptr;
    failed = Failure::NoEntryPoint;
}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) ::dlclose(handle);
}

}  // namespace hostkit
