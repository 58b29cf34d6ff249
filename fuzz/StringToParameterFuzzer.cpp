// Any text for any index through effString2Parameter, then the value's display
// text: never a crash, never a cell outside 0..1, never more than the host's
// 32 bytes written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/VstAbi.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

AEffect* effect() {
    static AEffect* e = VSTPluginMain(nullptr);
    return e;
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    AEffect* e = effect();
    check(e != nullptr);
    // Two bytes pick the index, a few beyond each end included; the rest is the text.
    const int index = (data[0] | data[1] << 8) % (e->numParams + 8) - 4;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    const VstIntPtr set = e->dispatcher(e, effString2Parameter, index, 0, const_cast<char*>(text.c_str()), 0.0f);
    check(set == 0 || set == 1);
    const float cell = e->getParameter(e, index);
    check(cell >= 0.0f && cell <= 1.0f);

    char display[64];
    std::memset(display, 0x7E, sizeof display);
    e->dispatcher(e, effGetParamDisplay, index, 0, display, 0.0f);
    for (std::size_t i = 33; i < sizeof display; ++i) check(display[i] == 0x7E);
    return 0;
}
