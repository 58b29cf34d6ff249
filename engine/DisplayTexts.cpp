// The texts the host shows for each parameter value.
#include <cmath>

#include "dsp/analog/GainCalibration.h"
#include "engine/EqualizerParameters.h"
#include "engine/VeltraEQ.h"

namespace {

bool isAnalogGain(int index) noexcept {
    return index == eqparam::kAnalogLfGain || index == eqparam::kAnalogLmfGain || index == eqparam::kAnalogHmfGain ||
           index == eqparam::kAnalogHfGain;
}

bool isDigitalFrequency(int index) noexcept {
    return index == eqparam::kLowShelfFreq || index == eqparam::kLoMidFreq || index == eqparam::kHiMidFreq ||
           index == eqparam::kHighShelfFreq;
}

bool isDigitalGain(int index) noexcept {
    return index == eqparam::kLowShelfGain || index == eqparam::kLoMidGain || index == eqparam::kHiMidGain ||
           index == eqparam::kHighShelfGain;
}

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
    return std::fmaf(u - static_cast<float>(i), q[at + 1] - q[at], q[at]);
}

bool VeltraEQ::getParameterDisplay(int index, TextBuffer& text, float x) noexcept {
    if (!isValidParameter(index)) return false;
    const ParameterInfo& info = parameterInfo(index);

    if (info.kind == ParameterKind::List) {
        if (info.valueNames.empty()) return false;
        text.assign(info.valueNames[static_cast<std::size_t>(position(index))].c_str());
        return true;
    }
    if (index == eqparam::kPower || info.kind == ParameterKind::Toggle) {
        text.assign(position(index) == 1 ? "On" : "Off");
        return true;
    }
    if (index >= eqparam::kCurveA && index <= eqparam::kLineB) {
        text.format("%.1f dB", static_cast<double>(x));
        return true;
    }
    if (index == eqparam::kRms) {
        // The meter's floor means silence.
        if (x <= -89.95f) {
            text.assign("---");
        } else {
            text.format("%.1f", static_cast<double>(x));
        }
        return true;
    }
    if (isAnalogGain(index)) {
        formatSignedDb(text, analogGainDb(index, x));
        return true;
    }
    if (isDigitalFrequency(index)) {
        if (x < 1000.0f) {
            text.format("%.0f Hz", static_cast<double>(x));
        } else if (x < 10000.0f) {
            text.format("%.2f kHz", static_cast<double>(x / 1000.0f));
        } else {
            text.format("%.1f kHz", static_cast<double>(x / 1000.0f));
        }
        return true;
    }
    if (isDigitalGain(index)) {
        formatSignedDb(text, x);
        return true;
    }
    return false;
}
