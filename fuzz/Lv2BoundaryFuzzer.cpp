// The LV2 edition driven as an unruly host would: instantiated at any rate,
// ports connected, left unconnected, reconnected or pointed at nothing, port
// numbers past the last, control values of every kind (NaN, infinities, huge,
// between list entries), blocks of 0 to 8192 frames through separate or
// in-place buffers, activate, deactivate and run in any order, extension data
// asked for any URI, on a fresh instance per input. Nothing may crash or
// write out of bounds; finite input at a rate a host really uses gives
// finite output; the output ports hold values within their ranges.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "lv2/Lv2Abi.h"
#include "lv2/PortLayout.h"

using namespace veltra;

extern "C" const LV2_Descriptor* lv2_descriptor(std::uint32_t index);

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr int kMaxFrames = 8192;
// What an output port holds until the plug-in writes it.
constexpr float kUnwritten = 12345.0f;

float anyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 9)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return std::numeric_limits<float>::max();
        case 4: return -std::numeric_limits<float>::max();
        case 5: return std::numeric_limits<float>::denorm_min();
        case 6: return in.ConsumeFloatingPoint<float>();
        // Between list entries and around the knob and toggle ranges.
        case 7: return static_cast<float>(in.ConsumeIntegralInRange(-3, 12)) + 0.5f;
        default: return in.ConsumeFloatingPointInRange(-30.0f, 25000.0f);
    }
}

double anyRate(FuzzedDataProvider& in) {
    static constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 8000.0, 22050.0, 44100.4, 88200.0, 192000.0,
                                        384000.0, 11025.0, 1.0, 0.0, -48000.0, 1e12,
                                        std::numeric_limits<double>::quiet_NaN(),
                                        std::numeric_limits<double>::infinity()};
    if (in.ConsumeBool()) return in.PickValueInArray(kRates);
    return in.ConsumeFloatingPointInRange(1.0, 800000.0);
}

struct Host {
    float controls[lv2ports::kSettingCount];
    float outputs[lv2ports::kPortCount];  // indexed by port; only the output ones are used
    std::vector<float> in[2], out[2];
    bool connected[lv2ports::kPortCount] = {};
    bool inPlace = false;
    bool fedNonFinite = false;
    bool usualRate = true;

    Host() {
        for (auto* v : {&in[0], &in[1], &out[0], &out[1]}) v->assign(kMaxFrames, 0.0f);
        for (float& c : controls) c = 0.0f;
        for (float& o : outputs) o = kUnwritten;
    }

    void* locationOf(std::uint32_t port) {
        if (port == lv2ports::kInLeft) return in[0].data();
        if (port == lv2ports::kInRight) return in[1].data();
        if (port == lv2ports::kOutLeft) return inPlace ? in[0].data() : out[0].data();
        if (port == lv2ports::kOutRight) return inPlace ? in[1].data() : out[1].data();
        if (port < static_cast<std::uint32_t>(lv2ports::kFirstSetting + lv2ports::kSettingCount))
            return &controls[port - lv2ports::kFirstSetting];
        if (port < static_cast<std::uint32_t>(lv2ports::kPortCount)) return &outputs[port];
        return &outputs[0];  // past the last port: the plug-in must not keep it
    }
};

void connect(const LV2_Descriptor* d, LV2_Handle h, Host& host, std::uint32_t port, bool toNothing) {
    d->connect_port(h, port, toNothing ? nullptr : host.locationOf(port));
    if (port < static_cast<std::uint32_t>(lv2ports::kPortCount)) host.connected[port] = !toNothing;
}

bool audioConnected(const Host& host) {
    for (int p = 0; p < lv2ports::kAudioPortCount; ++p)
        if (!host.connected[p]) return false;
    return true;
}

// The output ports hold what they held, or a value within their range.
void checkOutputs(const Host& host) {
    for (int p = lv2ports::kFirstCurvePoint; p < lv2ports::kPortCount; ++p) {
        const float v = host.outputs[p];
        if (v == kUnwritten) continue;
        check(std::isfinite(v));
        if (p == lv2ports::kRms) {
            check(v >= -90.0f && v <= 0.0f);
        } else if (p == lv2ports::kCurveCount) {
            check(v >= 0.0f && v == std::floor(v));
        } else {
            check(v >= -70.0f && v <= -20.0f);
        }
    }
}

void run(const LV2_Descriptor* d, LV2_Handle h, Host& host, FuzzedDataProvider& in) {
    // Mostly short blocks, now and then up to the longest a host sends
    // (long ones cost time and find little that short ones miss).
    const int frames = in.ConsumeIntegralInRange(0, 7) != 0 ? in.ConsumeIntegralInRange(0, 300)
                                                            : in.ConsumeIntegralInRange(0, kMaxFrames);
    const bool hostile = in.ConsumeIntegralInRange(0, 7) == 0;
    const float level = in.ConsumeFloatingPointInRange(0.0f, 4.0f);
    for (int i = 0; i < frames; ++i) {
        const auto byte = in.ConsumeIntegral<std::uint8_t>();
        const auto j = static_cast<std::size_t>(i);
        host.in[0][j] = level * (static_cast<float>(byte) / 127.5f - 1.0f);
        host.in[1][j] = -host.in[0][j];
        if (hostile && (byte & 0x1F) == 0) host.in[0][j] = anyFloat(in);
        if (!std::isfinite(host.in[0][j]) || std::fabs(host.in[0][j]) > 1e6f) host.fedNonFinite = true;
    }
    d->run(h, static_cast<std::uint32_t>(frames));
    if (!host.fedNonFinite && host.usualRate && audioConnected(host)) {
        const float* outs[2] = {host.inPlace ? host.in[0].data() : host.out[0].data(),
                                host.inPlace ? host.in[1].data() : host.out[1].data()};
        for (const float* channel : outs)
            for (int i = 0; i < frames; ++i) check(std::isfinite(channel[i]));
    }
    checkOutputs(host);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const LV2_Descriptor* d = lv2_descriptor(0);
    check(d != nullptr && d->URI != nullptr);
    check(lv2_descriptor(1) == nullptr);

    const double rate = anyRate(in);
    const LV2_Feature none{"http://example.org/not-a-feature", nullptr};
    const LV2_Feature* const noFeatures[] = {nullptr};
    const LV2_Feature* const oneFeature[] = {&none, nullptr};
    LV2_Handle h = d->instantiate(d, rate, "/nowhere/veltra-lumora.lv2/", in.ConsumeBool() ? oneFeature : noFeatures);
    const bool sensible = rate >= 8000.0 && rate <= 768000.0;
    if (h == nullptr) {
        // Refusing is the answer for a rate no host uses; a usual one must work.
        check(!sensible);
        return 0;
    }
    Host host;
    host.usualRate = sensible;
    // Most inputs start with every port connected, as hosts do.
    if (in.ConsumeIntegralInRange(0, 3) != 0) {
        for (std::uint32_t p = 0; p < static_cast<std::uint32_t>(lv2ports::kPortCount); ++p) connect(d, h, host, p, false);
    }
    for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0:
            case 1: {
                const int s = in.ConsumeIntegralInRange(0, lv2ports::kSettingCount - 1);
                host.controls[s] = anyFloat(in);
                break;
            }
            case 2:
            case 3:
            case 4:
                run(d, h, host, in);
                break;
            case 5: {
                const auto port = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::uint32_t>(0, lv2ports::kPortCount + 4)
                                                   : in.ConsumeIntegral<std::uint32_t>();
                connect(d, h, host, port, in.ConsumeIntegralInRange(0, 5) == 0);
                break;
            }
            case 6:
                host.inPlace = in.ConsumeBool();
                connect(d, h, host, lv2ports::kOutLeft, false);
                connect(d, h, host, lv2ports::kOutRight, false);
                break;
            case 7:
                d->activate(h);
                break;
            case 8:
                d->deactivate(h);
                break;
            case 9: {
                const std::string uri = in.ConsumeRandomLengthString(80);
                (void)d->extension_data(in.ConsumeIntegralInRange(0, 7) == 0 ? nullptr : uri.c_str());
                break;
            }
        }
    }
    if (in.ConsumeBool()) d->deactivate(h);
    d->cleanup(h);
    return 0;
}
