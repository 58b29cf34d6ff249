// The texts the host shows for each parameter value, by the display rule of
// its row in the control facts.
#include <cmath>

#include "dsp/FusedMultiplyAdd.h"
#include "dsp/analog/GainCalibration.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"

namespace veltra {

namespace {

// Signed dB with one decimal; anything that would round to zero shows as
// "0.0 dB", never "+0.0" or "-0.0".
void formatSignedDb(TextBuffer& text, float db) {
    if (std::fabs(db) < 0.05f) {
        text.assign("0.0 dB");
    } else {
        text.format("%+.1f dB", static_cast<double>(db));
    }
}

}  // namespace

float VeltraEQ::analogGainDb(int index, float knob) const noexcept {
    const bool cut = knob < 0.0f;
    const GainCurve* curve = nullptr;
    if (index == eqparam::kAnalogHmfGain) {
        curve = &hmfGainCurve(position(eqparam::kAnalogHmfFreq), cut);
    } else if (index == eqparam::kAnalogLmfGain) {
        curve = &lmfGainCurve(position(eqparam::kAnalogLmfFreq), cut);
    } else if (index == eqparam::kAnalogHfGain) {
        curve = &hfGainCurve(position(eqparam::kAnalogHfFreq));
    } else {
        curve = &lfGainCurve(position(eqparam::kAnalogLfFreq));
    }
    const GainCurve& q = *curve;

    // u runs from 0 to 20 over the knob range; interpolate between whole positions.
    const float u = static_cast<float>(static_cast<double>(knob) * 0.5 / 10.0 + 0.5) * 20.0f;
    const float whole = std::trunc(u);
    // Compared as floats, so a NaN knob reads entry 0 instead of an undefined index.
    const int i = !(whole >= 0.0f) ? 0 : (whole >= 19.0f ? 19 : static_cast<int>(whole));
    const auto at = static_cast<std::size_t>(i);
    return fusedMultiplyAdd(u - static_cast<float>(i), q[at + 1] - q[at], q[at]);
}

bool VeltraEQ::getParameterDisplay(int index, TextBuffer& text, float x) noexcept {
    if (!isValidParameter(index) || index >= eqparam::kCount) return false;
    const ParameterInfo& info = parameterInfo(index);

    switch (eqparam::factOf(index).display) {
        case eqparam::Display::Entry:
            if (info.valueNames.empty()) return false;
            text.assign(info.valueNames[static_cast<std::size_t>(position(index))].c_str());
            return true;
        case eqparam::Display::OnOff:
            text.assign(position(index) == 1 ? "On" : "Off");
            return true;
        case eqparam::Display::Level:
            text.format("%.1f dB", static_cast<double>(x));
            return true;
        case eqparam::Display::Meter:
            // The meter's floor means silence.
            if (x <= -89.95f) {
                text.assign("---");
            } else {
                text.format("%.1f", static_cast<double>(x));
            }
            return true;
        case eqparam::Display::AnalogGain:
            formatSignedDb(text, analogGainDb(index, x));
            return true;
        case eqparam::Display::Frequency:
            if (x < 1000.0f) {
                text.format("%.0f Hz", static_cast<double>(x));
            } else if (x < 10000.0f) {
                text.format("%.2f kHz", static_cast<double>(x / 1000.0f));
            } else {
                text.format("%.1f kHz", static_cast<double>(x / 1000.0f));
            }
            return true;
        case eqparam::Display::SignedDb:
            formatSignedDb(text, x);
            return true;
    }
    return false;
}

}  // namespace veltra
