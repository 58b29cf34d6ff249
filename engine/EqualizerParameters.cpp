#include "engine/EqualizerParameters.h"

#include <cstdio>
#include <initializer_list>
#include <utility>

#include "framework/Plugin.h"

namespace {

class Registrar {
public:
    explicit Registrar(Plugin& target) noexcept : plugin(target) {}

    void list(const char* id, const char* name, std::initializer_list<const char*> entries,
              int defaultIndex) noexcept {
        Vector<String> names;
        for (const char* entry : entries) {
            String text;
            if (!text.assign(entry) || !names.pushBack(std::move(text))) plugin.noteAllocationFailure();
        }
        add(plugin.makeListParameter(id, name, std::move(names), defaultIndex));
    }

    void toggle(const char* id, const char* name, bool on) noexcept {
        ParameterInfo info = plugin.makeParameter(ParameterKind::Toggle, id, name);
        info.defaultValue = on ? 1.0f : 0.0f;
        add(std::move(info));
    }

    void continuous(const char* id, const char* name, float lo, float hi, float defaultValue,
                    bool logarithmic, const char* label, int precision) noexcept {
        ParameterInfo info = plugin.makeParameter(ParameterKind::Continuous, id, name, label);
        info.minValue = lo;
        info.maxValue = hi;
        info.defaultValue = defaultValue;
        info.logarithmic = logarithmic;
        info.precision = precision;
        add(std::move(info));
    }

    // Analog gain knob: a position from -10 to +10 without a unit.
    void knob(const char* id, const char* name) noexcept { continuous(id, name, -10.0f, 10.0f, 0.0f, false, nullptr, 2); }

    // Digital gain in dB.
    void gain(const char* id, const char* name) noexcept { continuous(id, name, -16.0f, 16.0f, 0.0f, false, "dB", 1); }

    // Digital frequency, geometric between its bounds.
    void frequency(const char* id, const char* name, float lo, float hi, float defaultValue) noexcept {
        continuous(id, name, lo, hi, defaultValue, true, "Hz", 0);
    }

    // Analyser output level in dB.
    void level(const char* id, const char* name) noexcept {
        continuous(id, name, eqparam::kCurveFloorDb, eqparam::kCurveCeilingDb, eqparam::kCurveFloorDb, false,
                   "dB", 1);
    }

    void curvePage(char letter) noexcept {
        for (int k = 0; k < eqparam::kCurvePointCount; ++k) {
            char id[16];
            char name[24];
            std::snprintf(id, sizeof id, "%c%d", letter, k);
            std::snprintf(name, sizeof name, "Curve %c%d", letter - 'a' + 'A', k + 1);
            level(id, name);
        }
    }

    int count() const noexcept { return plugin.parameterCount(); }

private:
    void add(ParameterInfo&& info) noexcept { plugin.addParameter(std::move(info)); }

    Plugin& plugin;
};

}  // namespace

bool registerEqualizerParameters(Plugin& plugin) noexcept {
    Registrar r(plugin);

    r.list("acqtime", "Acq Time", {"1 s", "Infinite"}, 0);
    r.toggle("clear", "Clear", false);
    r.list("mode", "EQ Mode", {"Analog", "Digital"}, 0);

    r.toggle("a_hp_in", "HP In", false);
    r.list("a_hp", "HP Freq", {"27 Hz", "47 Hz", "82 Hz", "150 Hz", "270 Hz"}, 0);
    r.toggle("a_lf_in", "LF In", true);
    r.list("a_lf_freq", "LF Freq", {"33 Hz", "56 Hz", "100 Hz", "180 Hz", "330 Hz"}, 2);
    r.knob("a_lf_gain", "LF Gain");
    r.toggle("a_lm_in", "LMF In", true);
    r.list("a_lm_freq", "LMF Freq",
           {"220 Hz", "270 Hz", "330 Hz", "390 Hz", "470 Hz", "560 Hz", "680 Hz", "820 Hz", "1.0 kHz", "1.2 kHz"}, 3);
    r.knob("a_lm_gain", "LMF Gain");
    r.toggle("a_hm_in", "HMF In", true);
    r.list("a_hm_freq", "HMF Freq",
           {"1.5 kHz", "1.8 kHz", "2.2 kHz", "2.7 kHz", "3.3 kHz", "3.9 kHz", "4.7 kHz", "5.6 kHz", "6.8 kHz",
            "8.2 kHz"},
           4);
    r.knob("a_hm_gain", "HMF Gain");
    r.toggle("a_hf_in", "HF In", true);
    r.list("a_hf_freq", "HF Freq", {"3.3 kHz", "4.7 kHz", "6.8 kHz", "10 kHz", "15 kHz"}, 3);
    r.knob("a_hf_gain", "HF Gain");
    r.toggle("a_lp_in", "LP In", false);
    r.list("a_lp", "LP Freq", {"3.9 kHz", "5.6 kHz", "8.2 kHz", "12 kHz", "18 kHz"}, 4);

    r.toggle("d_lc_in", "Low Cut In", false);
    r.list("d_lc", "Low Cut", {"12 Hz", "18 Hz", "24 Hz", "32 Hz", "40 Hz", "60 Hz", "100 Hz"}, 2);
    r.toggle("d_ls_in", "Low Shelf In", true);
    r.frequency("d_ls_freq", "Low Freq", 18.0f, 600.0f, 75.0f);
    r.gain("d_ls_gain", "Low Gain");
    r.toggle("d_lm_in", "Lo-Mid In", true);
    r.frequency("d_lm_freq", "Lo-Mid Freq", 200.0f, 2000.0f, 400.0f);
    r.gain("d_lm_gain", "Lo-Mid Gain");
    r.toggle("d_hm_in", "Hi-Mid In", true);
    r.frequency("d_hm_freq", "Hi-Mid Freq", 1500.0f, 10000.0f, 3300.0f);
    r.gain("d_hm_gain", "Hi-Mid Gain");
    r.toggle("d_hs_in", "High Shelf In", true);
    r.frequency("d_hs_freq", "High Freq", 1500.0f, 18000.0f, 12000.0f);
    r.gain("d_hs_gain", "High Gain");
    r.toggle("d_hc_in", "High Cut In", false);
    r.list("d_hc", "High Cut", {"10 kHz", "13 kHz", "16 kHz", "18 kHz", "20 kHz"}, 4);

    r.list("page", "Page", {"A", "B"}, 0);
    r.curvePage('a');
    r.level("linea", "Line A");
    r.curvePage('b');
    r.level("lineb", "Line B");
    r.continuous("rms", "RMS", eqparam::kRmsFloorDb, 0.0f, eqparam::kRmsFloorDb, false, "dB", 1);
    r.toggle("power", "Power", true);

    return !plugin.constructionFailed() && r.count() == eqparam::kCount;
}
