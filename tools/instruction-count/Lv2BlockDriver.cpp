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

extern "C" __attribute__((noinline)) void instruction_count_mark() { __asm__ volatile("" ::: "memory"); }

namespace {

struct Setting {
    long firstBlock = -1;  // -1: before the instance is activated
    long period = 0;       // 0: once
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
    if (*rest == '@') {
        char* end = nullptr;
        setting.firstBlock = std::strtol(rest + 1, &end, 10);
        if (*end == '+') setting.period = std::strtol(end + 1, &end, 10);
        if (*end != '/' || setting.firstBlock < 0 || setting.period < 0) return false;
        rest = end + 1;
    }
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

bool dueAt(const Setting& setting, long block) {
    if (setting.firstBlock < 0 || block < setting.firstBlock) return false;
    if (setting.period == 0) return block == setting.firstBlock;
    return (block - setting.firstBlock) % setting.period == 0;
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
    if (std::getenv("INSTRUCTION_COUNT_MAPS") != nullptr) {
        if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, maps) != nullptr)
                if (std::strstr(line, ".so") != nullptr) std::fprintf(stderr, "map: %s", line);
            std::fclose(maps);
        }
    }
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
        if (setting.firstBlock < 0)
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

    // One second of noise at about -18 dBFS, played round and round (the
    // same samples BlockDriver plays).
    const std::size_t length = static_cast<std::size_t>(rate) / static_cast<std::size_t>(block) *
                               static_cast<std::size_t>(block);
    std::vector<float> noise[2] = {std::vector<float>(length), std::vector<float>(length)};
    std::uint32_t seed = 12345;
    for (auto& channel : noise)
        for (float& x : channel) {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float>(static_cast<std::int32_t>(seed)) * (0.125f / 2147483648.0f);
        }
    std::vector<float> out[2] = {std::vector<float>(static_cast<std::size_t>(block)),
                                 std::vector<float>(static_cast<std::size_t>(block))};
    d->connect_port(h, lv2ports::kOutLeft, out[0].data());
    d->connect_port(h, lv2ports::kOutRight, out[1].data());
    d->activate(h);
    std::size_t position = 0;
    for (long b = 0; b < blocks; ++b) {
        for (const Setting& setting : scheduled)
            if (dueAt(setting, b)) controls[setting.setting] = setting.plain;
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
