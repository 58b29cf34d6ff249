// Runs the LV2 edition over a fixed number of blocks of noise, with control
// changes at chosen blocks, and nothing else: BlockDriver's twin for the
// other edition, so the two can be counted alike. It calls
// instruction_count_mark() before every block and once after the last.
//
//   instruction-count-lv2-driver LIBRARY.so RATE BLOCK BLOCKS [SETTING ...]
//
// The settings are written as for BlockDriver, by VST 2.4 parameter index, so
// one list of settings drives both editions: INDEX=NORMALIZED or INDEX:TEXT,
// prefixed by @B/ or @B+P/ for a change before block B (and every P blocks
// after). Each is turned into the plain value an LV2 host writes to that
// setting's control port through the parameter's own descriptor (a list's
// text is its entry's position, any other text its leading number), before
// the first block; the edition's conversion of plain values runs inside its
// blocks and is counted. Like a host, the driver connects the input ports
// before every block.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/VeltraEQ.h"
#include "lv2/Lv2Abi.h"
#include "lv2/PortLayout.h"
#include "tools/instruction-count/DriverSupport.h"

using namespace veltra;

extern "C" __attribute__((noinline)) void instruction_count_mark() { __asm__ volatile("" ::: "memory"); }

namespace {

struct Setting {
    driver::BlockSchedule when;
    int setting = 0;       // control input, 0 .. kSettingCount - 1
    float plain = 0.0f;
};

int settingOfParameter(int index) {
    for (int s = 0; s < lv2ports::kSettingCount; ++s)
        if (lv2ports::parameterOfSetting(s) == index) return s;
    return -1;
}

bool parseSetting(const VeltraEQ& descriptors, const char* argument, Setting& setting) {
    const char* rest = argument;
    if (!driver::parseSchedule(rest, setting.when)) return false;
    char* end = nullptr;
    const long index = std::strtol(rest, &end, 10);
    if (end == rest || index < 0 || index >= descriptors.parameterCount()) return false;
    setting.setting = settingOfParameter(static_cast<int>(index));
    if (setting.setting < 0) return false;  // an output: no control port to write
    const ParameterInfo& info = descriptors.parameterInfo(static_cast<int>(index));
    if (*end == '=') {
        setting.plain = info.toPlain(std::strtof(end + 1, nullptr));
        return true;
    }
    if (*end != ':') return false;
    const char* text = end + 1;
    if (info.kind == ParameterKind::List) {
        for (std::size_t k = 0; k < info.valueNames.size(); ++k) {
            if (info.valueNames[k].equals(text)) {
                setting.plain = static_cast<float>(k);
                return true;
            }
        }
        return false;
    }
    char* numberEnd = nullptr;
    setting.plain = std::strtof(text, &numberEnd);
    return numberEnd != text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s LIBRARY.so RATE BLOCK BLOCKS [[@B[+P]/]INDEX=NORMALIZED | [@B[+P]/]INDEX:TEXT ...]\n",
                     argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto entry = library != nullptr ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor")) : nullptr;
    const LV2_Descriptor* d = entry != nullptr ? entry(0) : nullptr;
    if (d == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], library == nullptr ? dlerror() : "no descriptor");
        return 1;
    }
    driver::printLibraryMapsWhenAsked();
    const double rate = std::atof(argv[2]);
    const int block = std::atoi(argv[3]);
    const long blocks = std::atol(argv[4]);
    if (block < 1 || blocks < 0 || rate < 1.0) return 2;

    const VeltraEQ descriptors;
    float controls[lv2ports::kSettingCount];
    for (int s = 0; s < lv2ports::kSettingCount; ++s)
        controls[s] = eqparam::factOf(lv2ports::parameterOfSetting(s)).defaultValue;
    std::vector<Setting> scheduled;
    for (int i = 5; i < argc; ++i) {
        Setting setting;
        if (!parseSetting(descriptors, argv[i], setting)) {
            std::fprintf(stderr, "not a setting the plug-in takes: %s\n", argv[i]);
            return 2;
        }
        if (setting.when.firstBlock < 0)
            controls[setting.setting] = setting.plain;
        else
            scheduled.push_back(setting);
    }

    const LV2_Feature* const features[] = {nullptr};
    LV2_Handle h = d->instantiate(d, rate, "", features);
    if (h == nullptr) {
        std::fprintf(stderr, "%s refuses %g Hz\n", argv[1], rate);
        return 1;
    }
    float outputs[lv2ports::kPortCount] = {};
    for (int s = 0; s < lv2ports::kSettingCount; ++s)
        d->connect_port(h, static_cast<std::uint32_t>(lv2ports::kFirstSetting + s), &controls[s]);
    for (int p = lv2ports::kFirstCurvePoint; p < lv2ports::kPortCount; ++p)
        d->connect_port(h, static_cast<std::uint32_t>(p), &outputs[p]);

    auto noise = driver::noiseLoop(rate, block);
    const std::size_t length = noise[0].size();
    std::vector<float> out[2] = {std::vector<float>(static_cast<std::size_t>(block)),
                                 std::vector<float>(static_cast<std::size_t>(block))};
    d->connect_port(h, lv2ports::kOutLeft, out[0].data());
    d->connect_port(h, lv2ports::kOutRight, out[1].data());
    d->activate(h);
    std::size_t position = 0;
    for (long b = 0; b < blocks; ++b) {
        for (const Setting& setting : scheduled)
            if (setting.when.dueAt(b)) controls[setting.setting] = setting.plain;
        instruction_count_mark();
        d->connect_port(h, lv2ports::kInLeft, noise[0].data() + position);
        d->connect_port(h, lv2ports::kInRight, noise[1].data() + position);
        d->run(h, static_cast<std::uint32_t>(block));
        position = (position + static_cast<std::size_t>(block)) % length;
    }
    instruction_count_mark();
    d->deactivate(h);
    d->cleanup(h);
    return 0;
}
