// Runs a VST 2.4 effect over a fixed number of blocks of noise, with
// parameter changes at chosen blocks, and nothing else: the program whose
// instructions the counting plug-in measures. It calls
// instruction_count_mark() before every block and once after the last, so
// the counting plug-in can tell the cost of each block.
//
//   instruction-count-driver PLUGIN.so RATE BLOCK BLOCKS [SETTING ...]
//
// A SETTING is INDEX=NORMALIZED (the value the host sees) or INDEX:TEXT (as
// typed into a host, through effString2Parameter), applied before the effect
// is switched on; prefixed by @B/ it is applied before block B instead, and
// by @B+P/ before blocks B, B + P, B + 2P, ... A scheduled text is turned
// into its normalized value before the first block, so that no block pays
// for parsing it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/VstAbi.h"
#include "hostkit/PluginLibrary.h"
#include "tools/instruction-count/DriverSupport.h"
#include "hostkit/RecordingHost.h"

extern "C" __attribute__((noinline)) void instruction_count_mark() { __asm__ volatile("" ::: "memory"); }

namespace {

struct Setting {
    driver::BlockSchedule when;
    int index = 0;
    float value = 0.0f;
};

bool setText(AEffect* effect, int index, const char* text) {
    std::string copy(text);  // effString2Parameter takes a non-const pointer
    return effect->dispatcher(effect, effString2Parameter, index, 0, copy.data(), 0.0f) != 0;
}

// Parses [@B[+P]/]INDEX=VALUE or [@B[+P]/]INDEX:TEXT; a text is resolved to
// its normalized value through the plug-in and the parameter put back.
bool parseSetting(AEffect* effect, const char* argument, Setting& setting) {
    const char* rest = argument;
    if (!driver::parseSchedule(rest, setting.when)) return false;
    char* end = nullptr;
    const long index = std::strtol(rest, &end, 10);
    if (end == rest || index < 0 || index >= effect->numParams) return false;
    setting.index = static_cast<int>(index);
    if (*end == '=') {
        setting.value = std::strtof(end + 1, nullptr);
        return true;
    }
    if (*end != ':') return false;
    const float before = effect->getParameter(effect, setting.index);
    if (!setText(effect, setting.index, end + 1)) return false;
    setting.value = effect->getParameter(effect, setting.index);
    effect->setParameter(effect, setting.index, before);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PLUGIN.so RATE BLOCK BLOCKS [[@B[+P]/]INDEX=NORMALIZED | [@B[+P]/]INDEX:TEXT ...]\n",
                     argv[0]);
        return 2;
    }
    const hostkit::PluginLibrary library(argv[1]);
    // The silent host: its calls inside the blocks are counted too, so it keeps no record.
    AEffect* effect = library.create(hostkit::silentHost);
    if (effect == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    driver::printLibraryMapsWhenAsked();
    const float rate = static_cast<float>(std::atof(argv[2]));
    const int block = std::atoi(argv[3]);
    const long blocks = std::atol(argv[4]);
    if (block < 1 || blocks < 0 || rate < 1.0f) return 2;

    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, rate);
    effect->dispatcher(effect, effSetBlockSize, 0, block, nullptr, 0.0f);
    std::vector<Setting> scheduled;
    for (int i = 5; i < argc; ++i) {
        Setting setting;
        if (!parseSetting(effect, argv[i], setting)) {
            std::fprintf(stderr, "not a setting the plug-in takes: %s\n", argv[i]);
            return 2;
        }
        if (setting.when.firstBlock < 0)
            effect->setParameter(effect, setting.index, setting.value);
        else
            scheduled.push_back(setting);
    }
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    auto noise = driver::noiseLoop(rate, block);
    const std::size_t length = noise[0].size();
    std::vector<float> out[2] = {std::vector<float>(static_cast<std::size_t>(block)),
                                 std::vector<float>(static_cast<std::size_t>(block))};
    float* outputs[2] = {out[0].data(), out[1].data()};
    std::size_t position = 0;
    for (long b = 0; b < blocks; ++b) {
        for (const Setting& setting : scheduled)
            if (setting.when.dueAt(b)) effect->setParameter(effect, setting.index, setting.value);
        instruction_count_mark();
        float* inputs[2] = {noise[0].data() + position, noise[1].data() + position};
        effect->processReplacing(effect, inputs, outputs, block);
        position = (position + static_cast<std::size_t>(block)) % length;
    }
    instruction_count_mark();
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
