// vst_session_hash LIBRARY: drives a built VST 2.4 library through a scripted
// session at 44.1, 48 and 96 kHz and prints, per rate, one hash of every
// output sample, one of every host call the plug-in made (audioMasterAutomate
// with its index and value, the time queries, in order) and one of every text
// it answers (names, labels, displays through the session, programs, the
// effect's identity, the state chunk). Two builds of the library behave the
// same when the lines are equal: the check that a change inside the plug-in
// left what a host sees untouched. Not a CTest test: run it on the library
// before and after (natively or under qemu) and compare.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostkit/EffectCalls.h"
#include "hostkit/Noise.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

namespace {

struct Hash {
    std::uint64_t value = 1469598103934665603ull;  // FNV-1a, 64 bits
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 1099511628211ull;
    }
    template <typename T>
    void add(const T& x) { bytes(&x, sizeof x); }
    void text(const std::string& s) { bytes(s.c_str(), s.size() + 1); }
};

void hashTexts(AEffect* effect, Hash& texts) {
    for (VstInt32 i = 0; i < effect->numParams; ++i) {
        texts.text(hostkit::textOf(effect, effGetParamName, i));
        texts.text(hostkit::textOf(effect, effGetParamLabel, i));
        texts.text(hostkit::textOf(effect, effGetParamDisplay, i));
        texts.add(effect->getParameter(effect, i));
    }
}

// Parameter index by name as the host sees it.
VstInt32 indexOf(AEffect* effect, const char* name) {
    for (VstInt32 i = 0; i < effect->numParams; ++i)
        if (hostkit::textOf(effect, effGetParamName, i) == name) return i;
    std::fprintf(stderr, "no parameter %s\n", name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vst_session_hash LIBRARY\n");
        return 2;
    }
    hostkit::PluginLibrary library(argv[1]);
    if (!library.loaded()) {
        std::fprintf(stderr, "%s\n", library.reason().c_str());
        return 1;
    }
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        hostkit::RecordingHost host;
        VstTimeInfo time{};
        time.sampleRate = rate;
        time.tempo = 120.0;
        time.flags = kVstTransportPlaying | kVstTempoValid;
        host.timeAnswer = &time;
        AEffect* effect = library.create(hostkit::RecordingHost::callback);
        if (effect == nullptr) return 1;
        Hash audio, calls, texts;
        texts.text(hostkit::textOf(effect, effGetEffectName));
        texts.text(hostkit::textOf(effect, effGetVendorString));
        texts.text(hostkit::textOf(effect, effGetProductString));
        texts.add(hostkit::dispatch(effect, effGetVendorVersion));
        for (VstInt32 p = 0; p < effect->numPrograms; ++p) {
            char name[64] = {};
            hostkit::dispatch(effect, effGetProgramNameIndexed, p, 0, name);
            texts.text(name);
        }
        hashTexts(effect, texts);
        hostkit::dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        hostkit::dispatch(effect, effSetBlockSize, 0, 8192);
        hostkit::dispatch(effect, effMainsChanged, 0, 1);

        const VstInt32 mode = indexOf(effect, "EQ Mode"), power = indexOf(effect, "Power");
        const VstInt32 lowCut = indexOf(effect, "Low Cut"), lowCutIn = indexOf(effect, "Low Cut In");
        const VstInt32 lowGain = indexOf(effect, "Low Gain"), hiMidGain = indexOf(effect, "Hi-Mid Gain");
        const VstInt32 lfGain = indexOf(effect, "LF Gain"), lmfFreq = indexOf(effect, "LMF Freq");
        const VstInt32 clear = indexOf(effect, "Clear"), acqTime = indexOf(effect, "Acq Time");
        const int lengths[] = {512, 1, 7, 64, 333, 4096, 8192, 128, 2048, 1000};
        std::vector<float> in[2], out[2];
        for (int b = 0; b < 400; ++b) {
            const int n = lengths[b % 10];
            const float level = 0.05f + 0.4f * static_cast<float>((b / 25) % 4) / 3.0f;
            in[0] = hostkit::uniformNoise(static_cast<std::size_t>(n), 17u + static_cast<unsigned>(b), level);
            in[1] = hostkit::uniformNoise(static_cast<std::size_t>(n), 9000u + static_cast<unsigned>(b), level);
            out[0].assign(static_cast<std::size_t>(n), 0.0f);
            out[1].assign(static_cast<std::size_t>(n), 0.0f);
            // The script: mode switches, Power, cut crossfades, glides,
            // Analog steps, Clear, acquisition, a program and a chunk load.
            switch (b) {
                case 10: effect->setParameter(effect, mode, 1.0f); break;
                case 30: effect->setParameter(effect, lowGain, 0.8f); break;
                case 40: effect->setParameter(effect, lowCutIn, 1.0f); break;
                case 50: effect->setParameter(effect, lowCut, 0.7f); break;
                case 60: effect->setParameter(effect, hiMidGain, 0.2f); break;
                case 80: effect->setParameter(effect, power, 0.0f); break;
                case 95: effect->setParameter(effect, power, 1.0f); break;
                case 120: effect->setParameter(effect, mode, 0.0f); break;
                case 130: effect->setParameter(effect, lfGain, 0.9f); break;
                case 150: effect->setParameter(effect, lmfFreq, 0.6f); break;
                case 170: effect->setParameter(effect, clear, 1.0f); break;
                case 190: effect->setParameter(effect, acqTime, 1.0f); break;
                case 220: effect->setParameter(effect, hiMidGain, 0.9f); break;
                case 230: effect->setParameter(effect, mode, 1.0f); break;
                case 260: {
                    const std::vector<std::uint8_t> chunk = hostkit::chunkOf(effect);
                    for (std::uint8_t byte : chunk) texts.add(byte);
                    effect->setParameter(effect, lowGain, 0.1f);
                    hostkit::loadChunk(effect, chunk);
                    break;
                }
                case 300: hostkit::dispatch(effect, effSetProgram, 0, 0); break;
                default: break;
            }
            float* inputs[2] = {in[0].data(), in[1].data()};
            float* outputs[2] = {out[0].data(), out[1].data()};
            effect->processReplacing(effect, inputs, outputs, n);
            for (int c = 0; c < 2; ++c) audio.bytes(out[c].data(), out[c].size() * sizeof(float));
            if (b % 50 == 49) hashTexts(effect, texts);
        }
        hashTexts(effect, texts);
        std::size_t automations = 0;
        for (const auto& call : host.calls()) {
            calls.add(call.opcode);
            calls.add(call.index);
            calls.add(call.value);
            calls.add(call.opt);
            automations += call.opcode == audioMasterAutomate ? 1 : 0;
        }
        hostkit::dispatch(effect, effClose);
        std::printf("%.0f Hz: audio %016llx, host calls %016llx (%zu automations), texts %016llx\n",
                    static_cast<double>(rate), static_cast<unsigned long long>(audio.value),
                    static_cast<unsigned long long>(calls.value), automations,
                    static_cast<unsigned long long>(texts.value));
    }
    return 0;
}
