#include "BenchScript.h"

namespace lumora {

BenchScript equalizerBenchScript() {
    BenchScript script;
    script.madeFor = "Veltra Lumora Equalizer";
    // A mix engineer's Digital settings, six bands in use, and the Analog
    // mode with every band in, so that each mode costs what it costs at its
    // busiest. The Analog selectors and knobs start where the odd rounds put
    // them back. The same settings as scripts/instruction-counts.sh counts.
    script.start = {{"EQ Mode", "Digital"},  {"Low Cut In", "1"},   {"Low Cut", "32 Hz"},  {"Low Freq", "100"},
                    {"Low Gain", "3"},       {"Lo-Mid Freq", "500"}, {"Lo-Mid Gain", "-3"}, {"Hi-Mid Freq", "2500"},
                    {"Hi-Mid Gain", "3"},    {"High Freq", "8000"}, {"High Gain", "2"},    {"High Cut In", "1"},
                    {"High Cut", "18 kHz"},  {"HP In", "1"},        {"LP In", "1"},        {"LF Gain", "3"},
                    {"LMF Gain", "-3"},      {"HMF Gain", "3"},     {"HF Gain", "2"}};
    script.events = {
        {"cut preset", "Low Cut", {"60 Hz", "32 Hz"}},
        {"cut preset", "High Cut", {"13 kHz", "18 kHz"}},
        {"switch to Analog", "EQ Mode", {"Analog", "Analog"}},
        {"Analog selector", "LF Freq", {"56 Hz", "100 Hz"}},
        {"Analog selector", "LMF Freq", {"820 Hz", "390 Hz"}},
        {"Analog selector", "HMF Freq", {"4.7 kHz", "3.3 kHz"}},
        {"Analog selector", "HF Freq", {"6.8 kHz", "10 kHz"}},
        {"Analog selector", "HP Freq", {"82 Hz", "27 Hz"}},
        {"Analog selector", "LP Freq", {"12 kHz", "18 kHz"}},
        {"Analog knob", "LF Gain", {"10", "3"}},
        {"Analog knob", "LMF Gain", {"-10", "-3"}},
        {"Analog knob", "HMF Gain", {"10", "3"}},
        {"Power", "Power", {"0", "0"}},
        {"Power", "Power", {"1", "1"}},
        {"Clear", "Clear", {"1", "1"}},
        {"switch to Digital", "EQ Mode", {"Digital", "Digital"}},
    };
    return script;
}

}  // namespace lumora
