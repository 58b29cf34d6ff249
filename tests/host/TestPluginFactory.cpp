// The factory the host boundary calls, answered with a configured test plugin.
#include "host/BoundaryFixture.h"

Plugin* veltra::createPlugin() noexcept {
    if (PluginFactory::fail) return nullptr;
    auto* plugin = new CountedPlugin;
    if (PluginFactory::configure) PluginFactory::configure(*plugin);
    PluginFactory::last = plugin;
    return plugin;
}
