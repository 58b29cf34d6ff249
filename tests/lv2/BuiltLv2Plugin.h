// The built LV2 library, opened the way an LV2 host opens it (dlopen, then
// lv2_descriptor by name), and an instance of it with every port connected
// to storage of its own, the way a test wants it: audio buffers, one value
// per control input (plain values, starting at the defaults) and the display
// outputs. A test may disconnect any port again or point it elsewhere.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "lv2/Lv2Abi.h"
#include "lv2/PortLayout.h"

using namespace veltra;

inline constexpr const char* kLv2Uri = "https://norrveld.example/plugins/veltra-lumora";

class BuiltLv2Library {
public:
    explicit BuiltLv2Library(const char* path = VELTRA_LV2_PLUGIN_PATH) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* error = dlerror();
            why = error != nullptr ? error : "dlopen failed";
            return;
        }
        entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
        if (entry == nullptr) why = "no lv2_descriptor";
    }
    ~BuiltLv2Library() {
        if (handle != nullptr) dlclose(handle);
    }
    BuiltLv2Library(const BuiltLv2Library&) = delete;
    BuiltLv2Library& operator=(const BuiltLv2Library&) = delete;

    bool loaded() const { return entry != nullptr; }
    const std::string& reason() const { return why; }
    const LV2_Descriptor* descriptor(std::uint32_t index = 0) const { return entry(index); }

private:
    void* handle = nullptr;
    LV2_Descriptor_Function entry = nullptr;
    std::string why;
};

// The setting port of a parameter id ("mode", "d_ls_gain", ...).
inline int settingOf(std::string_view id) {
    for (int s = 0; s < lv2ports::kSettingCount; ++s) {
        const int row = eqparam::rowOf(lv2ports::parameterOfSetting(s));
        if (id == eqparam::kControlFacts[row].id) return s;
    }
    ADD_FAILURE() << "no setting " << id;
    return 0;
}

inline float defaultOf(int setting) {
    return eqparam::factOf(lv2ports::parameterOfSetting(setting)).defaultValue;
}

// One instance with everything connected. maxFrames bounds the runs.
class Lv2Session {
public:
    Lv2Session(const LV2_Descriptor* descriptor, double rate, int maxFrames = 16384)
        : d(descriptor), inLeft(maxFrames), inRight(maxFrames), outLeft(maxFrames), outRight(maxFrames) {
        handle = d->instantiate(d, rate, "/nonexistent/veltra-lumora.lv2/", nullptr);
        if (handle == nullptr) return;
        for (int s = 0; s < lv2ports::kSettingCount; ++s) controls[s] = defaultOf(s);
        connect(lv2ports::kInLeft, inLeft.data());
        connect(lv2ports::kInRight, inRight.data());
        connect(lv2ports::kOutLeft, outLeft.data());
        connect(lv2ports::kOutRight, outRight.data());
        for (int s = 0; s < lv2ports::kSettingCount; ++s) connect(lv2ports::kFirstSetting + s, &controls[s]);
        for (int k = 0; k < lv2ports::kCurvePointCount; ++k) connect(lv2ports::kFirstCurvePoint + k, &curve[k]);
        connect(lv2ports::kLine, &line);
        connect(lv2ports::kRms, &rms);
        connect(lv2ports::kCurveCount, &curveCount);
    }
    ~Lv2Session() {
        if (handle != nullptr) d->cleanup(handle);
    }
    Lv2Session(const Lv2Session&) = delete;
    Lv2Session& operator=(const Lv2Session&) = delete;

    bool ok() const { return handle != nullptr; }
    void connect(int port, void* where) { d->connect_port(handle, static_cast<std::uint32_t>(port), where); }
    void disconnect(int port) { connect(port, nullptr); }
    void activate() { d->activate(handle); }
    void deactivate() { d->deactivate(handle); }
    void run(int frames) { d->run(handle, static_cast<std::uint32_t>(frames)); }
    float& control(std::string_view id) { return controls[settingOf(id)]; }

    // Runs the whole of left/right through in runs of `block` frames (0: a
    // 0-frame run before every 64 frames) and returns the outputs, left then
    // right, one after the other.
    std::vector<float> render(const std::vector<float>& left, const std::vector<float>& right, int block) {
        std::vector<float> out(2 * left.size());
        const int total = static_cast<int>(left.size());
        for (int start = 0; start < total;) {
            const int step = block > 0 ? block : 64;
            const int n = total - start < step ? total - start : step;
            if (block == 0) run(0);
            std::copy(left.begin() + start, left.begin() + start + n, inLeft.begin());
            std::copy(right.begin() + start, right.begin() + start + n, inRight.begin());
            run(n);
            std::copy(outLeft.begin(), outLeft.begin() + n, out.begin() + start);
            std::copy(outRight.begin(), outRight.begin() + n, out.begin() + total + start);
            start += n;
        }
        return out;
    }

    const LV2_Descriptor* d;
    LV2_Handle handle = nullptr;
    std::vector<float> inLeft, inRight, outLeft, outRight;
    float controls[lv2ports::kSettingCount] = {};
    float curve[lv2ports::kCurvePointCount] = {};
    float line = 0.0f;
    float rms = 0.0f;
    float curveCount = 0.0f;
};

inline bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// A test with the built library open.
class Lv2LibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()) << library.reason(); }
    const LV2_Descriptor* descriptor() const { return library.descriptor(0); }
    BuiltLv2Library library;
};
