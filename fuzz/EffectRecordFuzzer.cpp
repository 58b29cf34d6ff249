// The whole effect record driven as an unruly host would: dispatcher opcodes
// with random arguments and buffers, parameter writes and reads, blocks of
// random sizes with random and non-finite samples, MIDI lists, chunk round
// trips, in any order, on a fresh instance per input. Nothing may crash or
// write out of bounds, values and notifications stay within 0..1, finite
// input gives finite output, and a saved chunk loads back to the same cells.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "host/VstAbi.h"
#include "hostkit/EffectCalls.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// What the host answers to the time query; the fuzzer rewrites it.
VstTimeInfo timeInfo{};
AEffect* current = nullptr;
int numParams = 0;

// The host, made once; each input starts it afresh. A notification must name
// a parameter of the instance that sends it and carry a value within 0..1:
// checked at the call, so the crash points at the sender.
hostkit::RecordingHost& host() {
    static hostkit::RecordingHost* recording = [] {
        auto* h = new hostkit::RecordingHost(4096);
        h->onCall = [](const hostkit::RecordingHost::Call& call) {
            if (call.opcode != audioMasterAutomate) return;
            check(call.effect == current);
            check(call.index >= 0 && call.index < numParams);
            check(call.opt >= 0.0f && call.opt <= 1.0f);
        };
        return h;
    }();
    return *recording;
}

float anyFloat(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::infinity();
        case 3: return std::numeric_limits<float>::denorm_min();
        case 4: return in.ConsumeFloatingPoint<float>();
        default: return in.ConsumeFloatingPointInRange(-1.5f, 1.5f);
    }
}

// Opcodes of the published interface, handled or not; effClose comes last.
constexpr VstInt32 kOpcodes[] = {effOpen, effSetProgram, effGetProgram, effSetProgramName, effGetProgramName,
                                 effGetParamLabel, effGetParamDisplay, effGetParamName, effSetSampleRate,
                                 effSetBlockSize, effMainsChanged, effEditGetRect, effEditOpen, effEditClose,
                                 effEditIdle, effGetChunk, effSetChunk, effProcessEvents, effCanBeAutomated,
                                 effString2Parameter, effGetProgramNameIndexed, effGetInputProperties,
                                 effGetOutputProperties, effGetPlugCategory, effSetSpeakerArrangement,
                                 effSetBypass, effGetEffectName, effGetVendorString, effGetProductString,
                                 effGetVendorVersion, effCanDo, effGetTailSize, effGetParameterProperties,
                                 effGetVstVersion, effStartProcess, effStopProcess, effSetProcessPrecision,
                                 effGetNumMidiInputChannels, effGetNumMidiOutputChannels, -1, 80, 1000};

struct Instance {
    AEffect* e;
    bool fedNonFinite = false;
    int blockSize = 512;
    // Output is held to being finite only at rates a host really uses.
    bool usualRate = true;

    VstIntPtr call(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
        return e->dispatcher(e, opcode, index, value, ptr, opt);
    }
};

void dispatch(Instance& p, FuzzedDataProvider& in) {
    const VstInt32 opcode = in.PickValueInArray(kOpcodes);
    const VstInt32 index = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, numParams + 2)
                                            : in.ConsumeIntegral<VstInt32>();
    // Text and record opcodes get room well past every published limit;
    // guard bytes after the limit show a write beyond it.
    alignas(16) char buffer[512];
    std::memset(buffer, 0x5A, sizeof buffer);
    switch (opcode) {
        case effSetSampleRate: {
            static constexpr float kRates[] = {8000.0f, 22050.0f, 44100.0f, 44100.4f, 48000.0f, 88200.0f,
                                               96000.0f, 192000.0f, 1.0f, 1000.0f, 0.0f, -48000.0f};
            const float rate = in.ConsumeBool() ? in.PickValueInArray(kRates)
                                                : in.ConsumeFloatingPointInRange(1.0f, 400000.0f);
            p.call(opcode, 0, 0, nullptr, rate);
            p.usualRate = rate >= 8000.0f && rate <= 400000.0f;
            return;
        }
        case effSetBlockSize: {
            // Hosts announce up to a few tens of thousands of frames.
            p.blockSize = in.ConsumeIntegralInRange(0, 20000);
            p.call(opcode, 0, p.blockSize, nullptr, 0.0f);
            return;
        }
        case effMainsChanged:
            p.call(opcode, 0, in.ConsumeIntegralInRange(0, 2), nullptr, 0.0f);
            return;
        case effGetChunk: {
            void* data = nullptr;
            const VstIntPtr size = p.call(opcode, index, 0, in.ConsumeBool() ? &data : nullptr, 0.0f);
            if (data != nullptr) check(size >= 12 && std::memcmp(data, "NQRZ", 4) == 0);
            return;
        }
        case effSetChunk: {
            const auto bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
            std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + 1]);
            if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
            p.call(opcode, index, static_cast<VstIntPtr>(bytes.size()), in.ConsumeBool() ? copy.get() : nullptr, 0.0f);
            return;
        }
        case effProcessEvents: {
            const int count = in.ConsumeIntegralInRange(0, 1100);
            std::vector<VstMidiEvent> events(static_cast<std::size_t>(count));
            // Hosts allocate the list with room for all its pointers.
            auto list = std::make_unique<VstEventList<1100>>();
            list->numEvents = count;
            for (int i = 0; i < count; ++i) {
                VstMidiEvent& m = events[static_cast<std::size_t>(i)];
                m.type = in.ConsumeBool() ? kVstMidiType : in.ConsumeIntegralInRange(0, 6);
                m.byteSize = sizeof m;
                m.deltaFrames = in.ConsumeIntegralInRange(-10, 5000);
                for (char& byte : m.midiData) byte = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
                list->events[i] = in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : reinterpret_cast<VstEvent*>(&m);
            }
            void* ptr = in.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : list.get();
            check(p.call(opcode, 0, 0, ptr, 0.0f) == 1);
            return;
        }
        case effString2Parameter:
        case effCanDo: {
            const std::string text = in.ConsumeRandomLengthString(64);
            std::memcpy(buffer, text.c_str(), text.size() + 1);
            p.call(opcode, index, 0, in.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : buffer, 0.0f);
            return;
        }
        default:
            break;
    }
    const VstIntPtr value = in.ConsumeIntegral<VstIntPtr>();
    const bool withBuffer = in.ConsumeIntegralInRange(0, 9) != 0;
    p.call(opcode, index, value, withBuffer ? buffer : nullptr, in.ConsumeFloatingPoint<float>());
    // Texts end within the host's buffer sizes: 32 bytes for parameter
    // texts, 25 for program names, 33 for the effect name, 65 for the rest.
    std::size_t limit = 0;
    switch (opcode) {
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: limit = 32; break;
        case effGetProgramName:
        case effGetProgramNameIndexed: limit = 25; break;
        case effGetEffectName: limit = 33; break;
        case effGetVendorString:
        case effGetProductString: limit = 65; break;
        case effGetInputProperties:
        case effGetOutputProperties: limit = sizeof(VstPinProperties); break;
        case effGetParameterProperties: limit = sizeof(VstParameterProperties); break;
        default: break;
    }
    if (withBuffer && limit > 0) {
        for (std::size_t i = limit; i < sizeof buffer; ++i) check(buffer[i] == 0x5A);
    }
}

void processBlock(Instance& p, FuzzedDataProvider& in) {
    // Up to a few thousand frames: longer blocks cost time and find nothing new.
    const int frames = in.ConsumeIntegralInRange(0, std::min(2 * std::max(p.blockSize, 64), 4096));
    const bool inPlace = in.ConsumeBool();
    std::vector<float> inL(static_cast<std::size_t>(frames)), inR(inL.size()), outL(inL.size()), outR(inL.size());
    const bool hostile = in.ConsumeIntegralInRange(0, 7) == 0;
    const float level = in.ConsumeFloatingPointInRange(0.0f, 4.0f);
    for (std::size_t i = 0; i < inL.size(); ++i) {
        // Samples from a few bytes each, so long blocks stay affordable.
        const auto byte = in.ConsumeIntegral<std::uint8_t>();
        inL[i] = level * (static_cast<float>(byte) / 127.5f - 1.0f);
        inR[i] = -inL[i];
        if (hostile && (byte & 0x1F) == 0) inL[i] = anyFloat(in);
    }
    for (const float v : inL) p.fedNonFinite = p.fedNonFinite || !std::isfinite(v) || std::fabs(v) > 1e6f;
    float* ins[] = {inL.data(), inR.data()};
    float* separate[] = {outL.data(), outR.data()};
    float** outs = inPlace ? ins : separate;
    p.e->processReplacing(p.e, in.ConsumeIntegralInRange(0, 15) == 0 ? nullptr : ins, outs, frames);
    if (!p.fedNonFinite && p.usualRate) {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < frames; ++i) check(std::isfinite(outs[c][i]));
        }
    }
}

void roundTrip(Instance& p) {
    std::vector<std::uint8_t> saved = hostkit::chunkOf(p.e);
    check(saved.size() > 12);
    const std::vector<float> before = hostkit::cellsOf(p.e);
    check(p.call(effSetChunk, 0, static_cast<VstIntPtr>(saved.size()), saved.data(), 0.0f) == 1);
    for (int i = 0; i < numParams; ++i) {
        const float after = p.e->getParameter(p.e, i);
        check(std::memcmp(&after, &before[static_cast<std::size_t>(i)], sizeof after) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static const hostkit::PluginLibrary linked(VSTPluginMain);
    host().clear();
    host().timeAnswer = nullptr;
    AEffect* effect = linked.create(in.ConsumeBool() ? hostkit::RecordingHost::callback : nullptr);
    check(effect != nullptr && effect->magic == kEffectMagic);
    current = effect;
    numParams = effect->numParams;
    Instance p{effect};
    for (int step = 0; step < 32 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0:
            case 1:
                dispatch(p, in);
                break;
            case 2: {
                const VstInt32 index = in.ConsumeIntegralInRange(-2, numParams + 2);
                effect->setParameter(effect, index, anyFloat(in));
                break;
            }
            case 3: {
                const VstInt32 index = in.ConsumeIntegralInRange(-2, numParams + 2);
                const float value = effect->getParameter(effect, index);
                check(value >= 0.0f && value <= 1.0f);
                break;
            }
            case 4:
            case 5:
                processBlock(p, in);
                break;
            case 6:
                roundTrip(p);
                break;
            case 7:
                host().timeAnswer = in.ConsumeBool() ? &timeInfo : nullptr;
                timeInfo.flags = in.ConsumeIntegral<VstInt32>();
                timeInfo.tempo = in.ConsumeFloatingPoint<double>();
                timeInfo.ppqPos = in.ConsumeFloatingPoint<double>();
                timeInfo.timeSigNumerator = in.ConsumeIntegral<VstInt32>();
                timeInfo.timeSigDenominator = in.ConsumeIntegral<VstInt32>();
                break;
        }
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
