// Where effect records come from: a plug-in library opened the way a host
// opens it (dlopen, then the entry point by name), or a plug-in linked into
// this program, whose entry point is handed in. Either way create() calls the
// entry point with a host callback and returns the record (null when the
// plug-in refuses). An opened library is closed again when the object goes.
#pragma once

#include <initializer_list>
#include <string>

#include "host/VstAbi.h"

// The entry point of a plug-in linked into the program (declared here, needed
// only where it is used).
extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace hostkit {

class PluginLibrary {
public:
    enum class Failure { None, NotLoadable, NoEntryPoint };

    // Opens the library at path and looks up the first of entryNames it
    // exports. A path without a slash is searched for as dlopen searches.
    explicit PluginLibrary(const std::string& path, std::initializer_list<const char*> entryNames = {"VSTPluginMain"});
    // A plug-in linked into this program: pass its VSTPluginMain.
    explicit PluginLibrary(VstPluginMainProc linkedEntry) : entry(linkedEntry) {}
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool loaded() const { return entry != nullptr; }
    Failure failure() const { return failed; }
    // The loader's own words when the library would not open.
    const std::string& reason() const { return why; }

    AEffect* create(audioMasterCallback host) const { return entry != nullptr ? entry(host) : nullptr; }

    // Leaves the library mapped when the object goes: for a record the host
    // could not close, whose code may still be reached.
    void keepLoaded() { handle = nullptr; }

private:
    void* handle = nullptr;
    VstPluginMainProc entry = nullptr;
    Failure failed = Failure::None;
    std::string why;
};

}  // namespace hostkit
