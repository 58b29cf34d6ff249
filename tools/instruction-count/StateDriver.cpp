// Opens a VST 2.4 effect, saves its state and loads it back, and nothing
// else: the program whose host-thread costs the counting plug-in measures.
// It calls instruction_count_mark() before the effect is made, after it is
// made, after its chunk is taken and after the chunk is loaded again, so the
// marks file holds four running totals:
//
//   instruction-count-state-driver PLUGIN.so [LOADS]
//
// With LOADS (default 1) the chunk is loaded that many times, to tell one
// load's cost from the first load's one-off work.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/VstAbi.h"
#include "hostkit/PluginLibrary.h"
#include "hostkit/RecordingHost.h"

extern "C" __attribute__((noinline)) void instruction_count_mark() { __asm__ volatile("" ::: "memory"); }

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PLUGIN.so [LOADS]\n", argv[0]);
        return 2;
    }
    const long loads = argc > 2 ? std::atol(argv[2]) : 1;
    if (loads < 1) return 2;
    const hostkit::PluginLibrary library(argv[1]);
    instruction_count_mark();
    AEffect* effect = library.create(hostkit::silentHost);
    instruction_count_mark();
    if (effect == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    void* data = nullptr;
    const auto size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    instruction_count_mark();
    if (size <= 0 || data == nullptr) {
        std::fprintf(stderr, "no chunk\n");
        return 1;
    }
    // The host keeps its own copy, as a host saving a project does.
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::vector<unsigned char> saved(bytes, bytes + size);
    for (long i = 0; i < loads; ++i) {
        if (effect->dispatcher(effect, effSetChunk, 0, size, saved.data(), 0.0f) != 1) {
            std::fprintf(stderr, "chunk refused\n");
            return 1;
        }
        instruction_count_mark();
    }
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
