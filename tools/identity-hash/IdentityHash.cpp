// Hashes everything a VST 2.4 host can observe of an effect over one fixed,
// scripted session, so that two builds of the library can be shown to behave
// byte for byte the same: run it on both and compare the lines.
//
//   identity-hash PLUGIN.so [RATE ...]        (default rates 44100 48000 96000)
//
// For each rate it prints one line per part:
//   audio     every output sample's bits, both channels, in order
//   automate  every audioMasterAutomate (index, value bits), in order
//   calls     every other host call (opcode, index, value), in order
//   texts     every display text, label and name of every parameter, program
//             names and the record's strings, at each checkpoint and at the end
//   state     every saved chunk's bytes and every parameter cell's bits
//   answers   the record's fields and the dispatcher's answers
//   nohost-audio, nohost-rest
//             the same session with no host callback at all: the audio, and
//             the texts, state and answers together
// The session: mode switches both ways, Power off and on (also mid-fade),
// Low and High Cut crossfades, gain and frequency glides, Analog knobs and
// selectors, programs, chunk save and load, suspend and resume, a change of
// block size, random writes to every parameter (outputs too, and values out
// of range), non-finite input, in-place buffers, transport, MIDI, blocks of
// 1 to 8192 frames. Every figure is deterministic: no threads, no clocks.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/EqualizerParameters.h"
#include "host/VstAbi.h"
#include "hostkit/PluginLibrary.h"

using namespace veltra;

namespace {

// FNV-1a, 64 bits: enough to tell two streams apart, and the same on every target.
struct Hash {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
    void u32(std::uint32_t v) { bytes(&v, sizeof v); }
    void i64(std::int64_t v) { bytes(&v, sizeof v); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void text(const char* s) { bytes(s, std::strlen(s) + 1); }
};

struct Hashes {
    Hash audio, automate, calls, texts, state, answers;
    long automations = 0;
    long frames = 0;
};

Hashes* hashes = nullptr;
VstTimeInfo timeInfo{};
bool transport = false;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void*, float opt) {
    if (opcode == audioMasterAutomate) {
        hashes->automate.u32(static_cast<std::uint32_t>(index));
        hashes->automate.f32(opt);
        ++hashes->automations;
        return 0;
    }
    hashes->calls.u32(static_cast<std::uint32_t>(opcode));
    hashes->calls.u32(static_cast<std::uint32_t>(index));
    hashes->calls.i64(static_cast<std::int64_t>(value));
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return transport ? reinterpret_cast<VstIntPtr>(&timeInfo) : 0;
        default: return 0;
    }
}

constexpr int kMaxBlock = 8192;
// Block lengths the session plays in turn: the smallest, odd ones, the usual
// powers of two and the largest a host may send.
constexpr int kBlockSizes[] = {64, 1, 7, 512, 100, 8192, 33, 256, 2, 4096, 511, 1000, 3, 2048, 64, 128};

class Session {
public:
    Session(AEffect* effect, double sampleRate) : e(effect), rate(sampleRate) {
        for (auto& channel : in) channel.assign(kMaxBlock, 0.0f);
        for (auto& channel : out) channel.assign(kMaxBlock, 0.0f);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
        const VstIntPtr answer = e->dispatcher(e, opcode, index, value, ptr, opt);
        hashes->answers.u32(static_cast<std::uint32_t>(opcode));
        hashes->answers.i64(static_cast<std::int64_t>(answer));
        return answer;
    }

    void set(int index, float normalized) { e->setParameter(e, index, normalized); }

    // A value as a user types it (effString2Parameter); its answer is hashed.
    void type(int index, const char* text) {
        std::string copy(text);
        dispatch(effString2Parameter, index, 0, copy.data());
    }

    // Plays `seconds` of noise in the rotating block lengths; `between` runs
    // before every block with the block's number.
    template <typename Between>
    void play(double seconds, Between between) {
        const long frames = static_cast<long>(seconds * rate);
        long done = 0;
        for (long b = 0; done < frames; ++b) {
            between(b);
            const int n = kBlockSizes[nextSize++ % std::size(kBlockSizes)];
            block(n);
            done += n;
        }
    }
    void play(double seconds) {
        play(seconds, [](long) {});
    }
    // `seconds` in blocks of one length: 64 frames gives the curve's
    // publication room (it sends at most two values a block).
    void playIn(int frames, double seconds) {
        for (long done = 0; done < static_cast<long>(seconds * rate); done += frames) block(frames);
    }

    // One block of noise at about -12 dBFS with a sine under it, through
    // separate buffers or in place.
    void block(int n, bool inPlace = false, float poison = 0.0f) {
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i) {
                seed = seed * 1664525u + 1013904223u;
                const float noise = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.25f / 2147483648.0f);
                phase += 0.0173;
                if (phase > 6.283185307179586) phase -= 6.283185307179586;
                in[c][static_cast<std::size_t>(i)] = noise + 0.1f * static_cast<float>(std::sin(phase + c));
            }
            if (poison != 0.0f) in[c][static_cast<std::size_t>(n / 2)] = poison;
        }
        float* inputs[2] = {in[0].data(), in[1].data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        if (inPlace) {
            e->processReplacing(e, inputs, inputs, n);
            outputs[0] = inputs[0];
            outputs[1] = inputs[1];
        } else {
            e->processReplacing(e, inputs, outputs, n);
        }
        for (int i = 0; i < n; ++i) {
            hashes->audio.f32(outputs[0][i]);
            hashes->audio.f32(outputs[1][i]);
        }
        hashes->frames += n;
        timeInfo.samplePos += n;
        timeInfo.ppqPos += n / rate * 2.0;
    }

    // Every text and every cell as a host would show them now.
    void checkpoint() {
        char text[256];
        for (int i = 0; i < e->numParams; ++i) {
            for (VstInt32 opcode : {effGetParamDisplay, effGetParamLabel, effGetParamName}) {
                std::memset(text, 0, sizeof text);
                e->dispatcher(e, opcode, i, 0, text, 0.0f);
                hashes->texts.text(text);
            }
            hashes->state.f32(e->getParameter(e, i));
        }
        std::memset(text, 0, sizeof text);
        e->dispatcher(e, effGetProgramName, 0, 0, text, 0.0f);
        hashes->texts.text(text);
        hashes->answers.i64(e->dispatcher(e, effGetProgram, 0, 0, nullptr, 0.0f));
    }

    void saveChunk(std::vector<unsigned char>& into) {
        void* data = nullptr;
        const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
        into.clear();
        if (size > 0 && data != nullptr) {
            into.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
            hashes->state.bytes(into.data(), into.size());
        }
    }
    void loadChunk(const std::vector<unsigned char>& chunk) {
        std::vector<unsigned char> copy = chunk;
        dispatch(effSetChunk, 0, static_cast<VstIntPtr>(copy.size()), copy.data());
    }

    std::uint32_t random() {
        chooser = chooser * 1103515245u + 12345u;
        return chooser >> 8;
    }

    AEffect* e;
    double rate;

private:
    std::vector<float> in[2], out[2];
    std::uint32_t seed = 2024;
    std::uint32_t chooser = 77;
    double phase = 0.0;
    std::size_t nextSize = 0;
};

using namespace eqparam;
constexpr int kLowFreq = kLowShelfFreq, kLowGain = kLowShelfGain, kHighFreq = kHighShelfFreq,
              kHighGain = kHighShelfGain, kLfGain = kAnalogLfGain, kLfFreq = kAnalogLfFreq,
              kHpIn = kAnalogHpIn, kHpFreq = kAnalogHpFreq, kLpIn = kAnalogLpIn, kLpFreq = kAnalogLpFreq,
              kLmfFreq = kAnalogLmfFreq, kLmfGain = kAnalogLmfGain, kHmfGain = kAnalogHmfGain,
              kHfFreq = kAnalogHfFreq, kHfGain = kAnalogHfGain;

void describeRecord(Session& s) {
    AEffect* e = s.e;
    for (VstInt32 field : {e->magic, e->numPrograms, e->numParams, e->numInputs, e->numOutputs, e->flags,
                           e->initialDelay, e->uniqueID, e->version}) {
        hashes->answers.u32(static_cast<std::uint32_t>(field));
    }
    hashes->answers.u32(e->processDoubleReplacing != nullptr ? 1u : 0u);
    char text[256];
    for (VstInt32 opcode : {effGetEffectName, effGetVendorString, effGetProductString}) {
        std::memset(text, 0, sizeof text);
        s.dispatch(opcode, 0, 0, text);
        hashes->texts.text(text);
    }
    for (VstInt32 opcode : {effGetVendorVersion, effGetVstVersion, effGetPlugCategory, effGetTailSize,
                            effGetNumMidiInputChannels, effGetNumMidiOutputChannels})
        s.dispatch(opcode);
    for (const char* can : {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
                            "receiveVstTimeInfo", "bypass", "offline", "plugAsChannelInsert", "noRealTime", ""}) {
        std::string copy(can);
        s.dispatch(effCanDo, 0, 0, copy.data());
    }
    for (int pin = -1; pin < 3; ++pin) {
        for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
            VstPinProperties properties;
            std::memset(&properties, 0, sizeof properties);
            s.dispatch(opcode, pin, 0, &properties);
            hashes->answers.bytes(&properties, sizeof properties);
        }
    }
    for (int i = -1; i <= e->numParams; ++i) {
        VstParameterProperties properties;
        std::memset(&properties, 0, sizeof properties);
        s.dispatch(effGetParameterProperties, i, 0, &properties);
        hashes->answers.bytes(&properties, sizeof properties);
        s.dispatch(effCanBeAutomated, i);
    }
    for (int p = -1; p <= e->numPrograms; ++p) {
        std::memset(text, 0, sizeof text);
        s.dispatch(effGetProgramNameIndexed, p, 0, text);
        hashes->texts.text(text);
    }
}

void runSession(AEffect* e, double rate) {
    Session s(e, rate);
    timeInfo = VstTimeInfo{};
    timeInfo.sampleRate = rate;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid;
    transport = false;

    s.dispatch(effOpen);
    describeRecord(s);
    s.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    s.dispatch(effSetBlockSize, 0, kMaxBlock);
    s.dispatch(effSetProcessPrecision, 0, 0);
    s.dispatch(effMainsChanged, 0, 1);
    s.dispatch(effStartProcess);

    // The default: Analog, every band at its default.
    s.play(0.3);
    s.checkpoint();

    // Analog knobs and selectors, typed and set.
    s.type(kLfGain, "5");
    s.set(kHmfGain, 0.2f);
    s.set(kHfFreq, 0.7f);
    s.play(0.2);
    s.set(kHpIn, 1.0f);
    s.set(kHpFreq, 0.5f);
    s.set(kLpIn, 1.0f);
    s.type(kLpFreq, "12 kHz");
    s.type(kLmfFreq, "680 Hz");
    s.type(kLmfGain, "-7.5");
    s.play(0.2, [&](long b) {
        if (b % 9 == 4) s.set(kHfGain, (b % 2) ? 0.9f : 0.1f);
        if (b % 13 == 6) s.set(kLfFreq, static_cast<float>(b % 5) / 4.0f);
    });
    s.checkpoint();

    // To Digital: the mode fade.
    s.set(kMode, 1.0f);
    s.play(0.1);
    s.checkpoint();

    // Digital gains and frequencies gliding, changed again mid-glide.
    s.type(kLowGain, "6");
    s.type(kLoMidGain, "-4.5");
    s.type(kHiMidFreq, "2500");
    s.set(kHighGain, 0.8f);
    s.play(0.5, [&](long b) {
        if (b == 20) s.type(kLowGain, "-3");
        if (b == 35) s.set(kLoMidFreq, 0.9f);
        if (b % 17 == 11) s.set(kHiMidGain, static_cast<float>(b % 7) / 6.0f);
        if (b == 40) s.set(kLowShelfIn, 0.0f);
        if (b == 55) s.set(kLowShelfIn, 1.0f);
    });
    s.checkpoint();

    // Cut crossfades: the cuts switched in and stepped, faster than a fade lasts.
    s.set(kLowCutIn, 1.0f);
    s.set(kHighCutIn, 1.0f);
    s.play(0.4, [&](long b) {
        if (b % 5 == 0) s.set(kLowCut, static_cast<float>(b % 7) / 6.0f);
        if (b % 7 == 3) s.set(kHighCut, static_cast<float>(b % 5) / 4.0f);
        if (b == 30) s.set(kLowCutIn, 0.0f);
        if (b == 33) s.set(kLowCutIn, 1.0f);
    });
    s.checkpoint();

    // Power: off, on, and toggled within a fade.
    transport = true;
    s.set(kPower, 0.0f);
    s.play(0.05);
    s.set(kPower, 1.0f);
    s.play(0.05, [&](long b) {
        if (b % 3 == 1) s.set(kPower, (b / 3) % 2 ? 1.0f : 0.0f);
    });
    s.set(kPower, 1.0f);
    s.play(0.05);
    s.checkpoint();

    // Mode switches both ways, some faster than the fade.
    s.play(0.4, [&](long b) {
        if (b % 6 == 0) s.set(kMode, (b / 6) % 2 ? 1.0f : 0.0f);
    });
    transport = false;
    s.checkpoint();

    // The curve published in full, several times over: small blocks, the
    // spectrum changed between.
    s.set(kMode, 1.0f);
    s.playIn(64, 0.5);
    s.type(kHighGain, "-12");
    s.type(kLowGain, "9");
    s.playIn(64, 0.5);
    s.playIn(32, 0.3);
    s.checkpoint();

    // A saved chunk, the settings changed, the chunk loaded back.
    std::vector<unsigned char> chunk, second;
    s.saveChunk(chunk);
    s.set(kMode, 0.0f);
    s.type(kLfGain, "-10");
    s.type(kLowGain, "12");
    s.play(0.1);
    s.saveChunk(second);
    s.loadChunk(chunk);
    s.play(0.2);
    s.checkpoint();
    s.loadChunk(second);
    s.play(0.1);
    // A damaged chunk must be refused and change nothing.
    if (!chunk.empty()) {
        std::vector<unsigned char> damaged(chunk.begin(), chunk.begin() + static_cast<long>(chunk.size() / 2));
        s.loadChunk(damaged);
        damaged = chunk;
        damaged[damaged.size() / 3] ^= 0x5a;
        s.loadChunk(damaged);
    }
    s.play(0.1);
    s.checkpoint();

    // Programs: each one played, one renamed.
    for (int p = 0; p < e->numPrograms; ++p) {
        s.dispatch(effSetProgram, 0, p);
        s.play(0.05);
        s.checkpoint();
    }
    char name[32] = "Identity run";
    s.dispatch(effSetProgramName, 0, 0, name);
    s.dispatch(effSetProgram, 0, 1000);
    s.dispatch(effSetProgram, 0, 0);
    s.checkpoint();

    // Suspended, a smaller block size announced, resumed; the blocks still vary.
    s.dispatch(effStopProcess);
    s.dispatch(effMainsChanged, 0, 0);
    s.dispatch(effSetBlockSize, 0, 64);
    s.dispatch(effMainsChanged, 0, 1);
    s.dispatch(effStartProcess);
    s.set(kMode, 1.0f);
    s.play(0.2);

    // The analyser: held, cleared, back to 1 s.
    s.set(kAcqTime, 1.0f);
    s.play(0.2);
    s.set(kClear, 1.0f);
    s.play(0.05);
    s.set(kClear, 0.0f);
    s.set(kAcqTime, 0.0f);
    s.play(0.1);
    s.checkpoint();

    // MIDI the effect may ignore, a bypass request it refuses.
    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof midi;
    midi.deltaFrames = 3;
    midi.midiData[0] = static_cast<char>(0xb0);
    midi.midiData[1] = 7;
    midi.midiData[2] = 100;
    VstEventList<1> list{};
    list.numEvents = 1;
    list.events[0] = reinterpret_cast<VstEvent*>(&midi);
    s.dispatch(effProcessEvents, 0, 0, &list);
    s.dispatch(effSetBypass, 0, 1);
    s.block(64);
    s.dispatch(effSetBypass, 0, 0);

    // Non-finite input, then in-place buffers.
    s.block(512, false, std::numeric_limits<float>::quiet_NaN());
    s.block(64, false, std::numeric_limits<float>::infinity());
    s.block(100, false, 1e30f);
    s.play(0.1);
    for (int n : {1, 64, 8192, 7}) s.block(n, true);
    s.checkpoint();

    // Random writes to every parameter, outputs too, in and out of range.
    const float odd[] = {-1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         0.5f, 0.25f, 1e-30f, 0.999f};
    s.play(1.0, [&](long b) {
        if (b % 2 != 0) return;
        for (int k = 0; k < 4; ++k) {
            const int index = static_cast<int>(s.random() % static_cast<std::uint32_t>(e->numParams));
            const std::uint32_t pick = s.random();
            float value = static_cast<float>(pick % 10001) / 10000.0f;
            if (pick % 11 == 0) value = odd[(pick / 11) % std::size(odd)];
            // Keep Power mostly on, so the effect is heard.
            if (index == kPower && value < 0.5f && b % 8 != 0) value = 1.0f;
            s.set(index, value);
        }
    });
    s.checkpoint();

    // The sample rate announced again while suspended, then more sound.
    s.dispatch(effMainsChanged, 0, 0);
    s.dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    s.dispatch(effMainsChanged, 0, 1);
    s.play(0.2);

    // The end: every text and cell, the final chunk, the record's answers again.
    s.checkpoint();
    s.saveChunk(chunk);
    describeRecord(s);
    s.dispatch(effStopProcess);
    s.dispatch(effMainsChanged, 0, 0);
    e->dispatcher(e, effClose, 0, 0, nullptr, 0.0f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN.so [RATE ...]\n", argv[0]);
        return 2;
    }
    std::vector<double> rates;
    for (int i = 2; i < argc; ++i) rates.push_back(std::atof(argv[i]));
    if (rates.empty()) rates = {44100.0, 48000.0, 96000.0};

    const hostkit::PluginLibrary library(argv[1]);
    if (!library.loaded()) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], library.reason().c_str());
        return 1;
    }
    for (double rate : rates) {
        const int r = static_cast<int>(rate);
        // The session with a host, then again with none (a null callback,
        // which the effect must accept and never call).
        for (const bool withHost : {true, false}) {
            Hashes h;
            hashes = &h;
            AEffect* effect = library.create(withHost ? hostCallback : nullptr);
            if (effect == nullptr) {
                std::fprintf(stderr, "%s gives no effect\n", argv[1]);
                return 1;
            }
            runSession(effect, rate);
            if (withHost) {
                std::printf("%d audio %016" PRIx64 " (%ld frames)\n", r, h.audio.h, h.frames);
                std::printf("%d automate %016" PRIx64 " (%ld calls)\n", r, h.automate.h, h.automations);
                std::printf("%d calls %016" PRIx64 "\n", r, h.calls.h);
                std::printf("%d texts %016" PRIx64 "\n", r, h.texts.h);
                std::printf("%d state %016" PRIx64 "\n", r, h.state.h);
                std::printf("%d answers %016" PRIx64 "\n", r, h.answers.h);
            } else {
                std::printf("%d nohost-audio %016" PRIx64 " (%ld frames)\n", r, h.audio.h, h.frames);
                std::printf("%d nohost-rest %016" PRIx64 "\n", r, h.texts.h ^ h.state.h ^ h.answers.h);
            }
            hashes = nullptr;
        }
    }
    return 0;
}
