// The host boundary driven over a RecordingPlugin: createPlugin() hands out
// the instance a test configured, so the record, the dispatcher and the block
// adapter can be checked against every framework feature, including those
// the equalizer does not use (programs, MIDI, Integer parameters).
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "framework/RecordingPlugin.h"
#include "host/EffectCallbacks.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

using namespace veltra;

class CountedPlugin : public RecordingPlugin {
public:
    CountedPlugin() { ++live; }
    ~CountedPlugin() override { --live; }
    static inline int live = 0;
};

struct PluginFactory {
    static inline std::function<void(CountedPlugin&)> configure;
    static inline bool fail = false;
    static inline CountedPlugin* last = nullptr;
};

class BoundaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        PluginFactory::fail = false;
        PluginFactory::last = nullptr;
        PluginFactory::configure = [](CountedPlugin& p) {
            p.addContinuous("gain", -16.0f, 16.0f, 0.0f, "Gain", "dB");
            p.addList("mode", {"Analog", "Digital"}, 0);
            p.addOfKind(ParameterKind::Toggle, "power", 0, 1, "Power");
            p.addOfKind(ParameterKind::Integer, "steps", -3, 5, "Steps");
        };
    }
    void TearDown() override {
        if (effect != nullptr) dispatch(effClose);
        PluginFactory::configure = nullptr;
        EXPECT_EQ(CountedPlugin::live, 0);
    }

    void open() {
        effect = VSTPluginMain(hostkit::RecordingHost::callback);
        ASSERT_NE(effect, nullptr);
        plugin = PluginFactory::last;
    }
    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        const VstIntPtr result = effect->dispatcher(effect, opcode, index, value, ptr, opt);
        if (opcode == effClose) {
            effect = nullptr;
            plugin = nullptr;
        }
        return result;
    }

    hostkit::RecordingHost host;
    AEffect* effect = nullptr;
    CountedPlugin* plugin = nullptr;
};
