// The built plug-in library, opened the way a host opens it, and the host
// buffers its tests feed it.
#pragma once

#include <gtest/gtest.h>

#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"
#include "hostkit/StereoBuffers.h"

using hostkit::cellsOf;
using hostkit::chunkOf;
using hostkit::dispatch;
using hostkit::textOf;

struct BuiltPlugin : hostkit::PluginLibrary {
    BuiltPlugin() : hostkit::PluginLibrary(VELTRA_PLUGIN_PATH) {}
};

// A test with one instance of the built plug-in open, closed after it.
class OpenedPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << library.reason();
        effect = library.create(hostkit::RecordingHost::callback);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        if (effect != nullptr) dispatch(effect, effClose);
    }
    BuiltPlugin library;
    AEffect* effect = nullptr;
};

// Stereo host buffers of n frames holding a ramp (channel 1 one lower than
// channel 0); the outputs hold -7 until the plug-in writes them.
struct HostBuffers : hostkit::StereoBuffers {
    explicit HostBuffers(int n) : hostkit::StereoBuffers(n, -7.0f) {
        fillInputs([](int c, int j) { return 0.001f * static_cast<float>(j) - static_cast<float>(c); });
    }
};
