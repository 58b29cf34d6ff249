// Loads a VST 2.4 plug-in library the way a host does (dlopen, VSTPluginMain,
// the effect record) and drives it through its dispatcher and callbacks.
// Works for any 2.4 effect; nothing here knows our equalizer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/VstAbi.h"
#include "hostkit/PluginLibrary.h"

namespace lumora {

// One automation notification the plug-in sent (audioMasterAutomate).
struct Notification {
    int index;
    float value;
};

struct PinInfo {
    std::string label;
    std::string shortLabel;
    int flags;
};

class PluginHost {
public:
    // Loads the library and creates one effect instance; ToolError with a
    // one-line reason when the file is missing, is no loadable library, has no
    // entry point, refuses to load or returns something that is no effect.
    explicit PluginHost(const std::string& path);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    AEffect& effect() { return *effect_; }
    const std::string& path() const { return path_; }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    int numParams() const { return effect_->numParams; }
    int numInputs() const { return effect_->numInputs; }
    int numOutputs() const { return effect_->numOutputs; }

    std::string effectName();
    std::string vendorString();
    std::string productString();
    std::string paramName(int index);
    std::string paramLabel(int index);
    std::string paramDisplay(int index);
    std::string programName();
    std::optional<VstParameterProperties> parameterProperties(int index);
    std::optional<PinInfo> pin(bool input, int index);
    // 1 yes, -1 no, 0 don't know.
    int canDo(const std::string& what);

    float getParameter(int index);
    void setParameter(int index, float value);
    // effString2Parameter; true when the plug-in took the text.
    bool setParameterText(int index, const std::string& text);
    // First parameter with exactly this name, or -1.
    int findParameter(const std::string& name);

    std::vector<std::uint8_t> getChunk();
    bool setChunk(const std::vector<std::uint8_t>& data);

    // Host order before audio: rate and block size, then switched on.
    void configure(double sampleRate, int maxBlockSize);
    void resume();
    void suspend();
    double sampleRate() const { return sampleRate_; }
    int maxBlockSize() const { return maxBlockSize_; }

    // One processReplacing call on separate input and output buffers
    // (numInputs and numOutputs channel pointers); advances the transport.
    void process(float** inputs, float** outputs, int frames);

    // Automation notifications received since the last call.
    std::vector<Notification> takeNotifications();
    // Whether notifications are kept for takeNotifications (the default) or
    // only counted, which keeps the host's bookkeeping out of timed blocks.
    void keepNotifications(bool keep) { keepNotifications_ = keep; }
    long notificationCount() const { return notificationCount_.load(); }

    // The host callback; public for the C entry that dispatches to instances.
    VstIntPtr hostCallback(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

private:
    std::string text(VstInt32 opcode, int index, std::size_t limit);

    std::string path_;
    std::unique_ptr<hostkit::PluginLibrary> library_;
    AEffect* effect_ = nullptr;
    bool running_ = false;
    double sampleRate_ = 44100.0;
    int maxBlockSize_ = 512;
    VstTimeInfo timeInfo_{};
    std::mutex notificationsLock_;
    std::vector<Notification> notifications_;
    std::atomic<long> notificationCount_{0};
    std::atomic<bool> keepNotifications_{true};
};

}  // namespace lumora
