// The equalizer engine: the one Plugin of this library. It registers the 232
// parameters, supplies their display texts and processes each host block.
// For now it passes the input through unchanged.
#pragma once

#include "framework/Plugin.h"

class VeltraEQ final : public Plugin {
public:
    static constexpr const char* kEffectName = "Veltra Lumora Equalizer";
    static constexpr const char* kVendorName = "Norrveld Audio";
    static constexpr std::int32_t kUniqueId = 0x5176376B;  // 'Q','v','7','k'
    static constexpr std::int32_t kVersion = 1300;

    VeltraEQ() noexcept;
    ~VeltraEQ() override;

    void prepare(int maxBlockSizeInFrames, double rate) noexcept override;
    void reset() noexcept override;
    void process(AudioBlock& block) noexcept override;
    bool getParameterDisplay(int index, TextBuffer& text, float plainValue) noexcept override;

    // The gain in dB that Analog gain knob 7, 10, 13 or 16 produces at knob
    // position knob (-10..+10) with the band's current frequency selection.
    float analogGainDb(int index, float knob) const noexcept;

    // The position of a Toggle or List parameter's cell.
    int position(int index) const noexcept;
};
