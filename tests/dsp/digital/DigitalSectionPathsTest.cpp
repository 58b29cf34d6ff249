// Every audio path of the section at every chain length it can give it, bit
// for bit against the plain frame-by-frame model: the settled chain, gliding
// bands, the Low Cut crossfading alone and the High Cut crossfading, each
// over every make-up of the chain (each cut's section count, the bands in the
// path). The random scenarios beside these reach the long chains rarely: the
// chain after a crossfading Low Cut holds every band and the steepest High
// Cut only when all of them are in at once. scripts/path-counts.sh shows what
// these scenarios reach on each target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "DigitalTestSupport.h"
#include "FrameByFrameSection.h"
#include "SectionTwin.h"
#include "dsp/digital/DigitalBands.h"
#include "dsp/digital/DigitalSection.h"

using namespace veltra;

namespace {

using digitaltest::FrameByFrameSection;

int sectionsOfOrder(unsigned order) { return static_cast<int>((order + 1) / 2); }

// The step of cut c whose cascade has `sections` sections, -1 if none has.
std::int32_t stepWithSections(int c, int sections) {
    const DigitalCutRow& cut = kDigitalCuts[c];
    for (std::int32_t step = 0; step < cut.stepCount(); ++step) {
        if (sectionsOfOrder(cut.presets[static_cast<std::size_t>(cut.presetRow(step))].order) == sections) {
            return step;
        }
    }
    return -1;
}

// The section counts cut c's settings give, 0 (switched out) first.
std::vector<int> sectionCounts(int c) {
    std::vector<int> counts = {0};
    for (int sections = 1; sections <= CutCascade::kMaxSections; ++sections) {
        if (stepWithSections(c, sections) >= 0) counts.push_back(sections);
    }
    return counts;
}

// The make-up of a chain: each cut's sections and the bands in the path.
struct Chain {
    int lowCut;
    int bands;
    int highCut;
    int length() const { return lowCut + bands + highCut; }
};

void setCut(ParameterSnapshot& s, int c, int sections) {
    s.cuts[c].in = sections > 0;
    s.cuts[c].step = sections > 0 ? stepWithSections(c, sections) : 0;
}

// `chain.bands` bands in the path, which ones and their settings turning
// with `variant`; `glide` moves each to other settings (never through 0 dB).
ParameterSnapshot settingsFor(const Chain& chain, unsigned variant, unsigned glide) {
    ParameterSnapshot s;
    setCut(s, DigitalCut::Low, chain.lowCut);
    setCut(s, DigitalCut::High, chain.highCut);
    const double gains[] = {6.0, -9.5, 14.0, -3.0, 1.5, -16.0};
    for (int b = 0; b < kDigitalBandCount; ++b) s.bands[b].in = false;
    for (int i = 0; i < chain.bands; ++i) {
        const int b = static_cast<int>((variant + static_cast<unsigned>(i)) % kDigitalBandCount);
        const FrequencyRange& range = kDigitalBands[b].range;
        const unsigned k = variant + glide + static_cast<unsigned>(i);
        s.bands[b].in = true;
        s.bands[b].gainDb = gains[k % std::size(gains)];
        s.bands[b].frequencyHz = range.lowHz * std::pow(range.highHz / range.lowHz, 0.15 + 0.7 * ((k * 5) % 8) / 7.0);
    }
    return s;
}

enum class Move { Nothing, BandsGlide, LowCutFades, HighCutFades };

struct PathCase {
    const char* what;
    Move move;
    std::vector<int> blocks;  // drawn at random
    int changeEvery;          // blocks between changes
};

const PathCase kCases[] = {
    {"the settled chain over the channels", Move::Nothing, {1, 16, 17, 64, 100, 333, 512}, 0},
    // Mostly whole control intervals, which go through the kernel's ramp
    // chunk where the layout takes it; the others through the buffer.
    {"bands gliding", Move::BandsGlide, {16, 32, 48, 64, 128, 5, 21}, 10},
    // The block after a change of the High Cut (and after some of the Low
    // Cut's) outlasts the fade: the chunks after its end run the whole chain.
    {"the Low Cut crossfading alone", Move::LowCutFades, {1, 16, 31, 64, 65, 200, 700}, 8},
    {"the High Cut crossfading", Move::HighCutFades, {1, 16, 31, 64, 65, 200, 700}, 8},
};

using digitaltest::SectionTwin;

void fill(std::mt19937& rng, std::vector<float>& x) {
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (float& v : x) v = noise(rng);
    if (!x.empty() && rng() % 16 == 0) x[rng() % x.size()] = std::numeric_limits<float>::quiet_NaN();
}

TEST(DigitalSectionEquivalence, EveryPathAtEveryChainLengthMatchesFrameByFrame) {
    digitaltest::FlushToZeroScope ftz;
    const std::vector<int> lowCounts = sectionCounts(DigitalCut::Low);
    const std::vector<int> highCounts = sectionCounts(DigitalCut::High);
    const double rates[] = {44100.0, 48000.0, 22050.0, 96000.0};
    unsigned variant = 0;
    for (const PathCase& pathCase : kCases) {
        for (std::size_t low = 0; low < lowCounts.size(); ++low) {
            for (int bands = 0; bands <= kDigitalBandCount; ++bands) {
                for (std::size_t high = 0; high < highCounts.size(); ++high, ++variant) {
                    Chain chain = {lowCounts[low], bands, highCounts[high]};
                    SCOPED_TRACE(testing::Message() << pathCase.what << ", low cut " << chain.lowCut << ", bands "
                                                    << bands << ", high cut " << chain.highCut);
                    std::size_t lowAt = low, highAt = high;
                    std::mt19937 rng(variant);
                    const double fs = rates[variant % std::size(rates)];
                    unsigned glide = 0;
                    ParameterSnapshot settings = settingsFor(chain, variant, glide);
                    SectionTwin twin;
                    DigitalSection& section = twin.section;
                    FrameByFrameSection& model = twin.model;
                    section.setSampleRate(fs);
                    model.setSampleRate(fs);
                    section.reset(settings);
                    model.update(settings, true);
                    model.countdown = 0;
                    BiquadCoefficients inPath[DigitalSection::kMaxChainSections];
                    ASSERT_EQ(section.chain(inPath), chain.length());

                    bool fadeStarted = false;
                    for (int event = 0; event < 40; ++event) {
                        // The block after a cut's change outlasts its fade by a chunk or more.
                        const int frames = fadeStarted ? model.low.length + 64 * (1 + static_cast<int>(rng() % 3))
                                                       : pathCase.blocks[rng() % pathCase.blocks.size()];
                        fadeStarted = false;
                        std::vector<float> left(static_cast<std::size_t>(frames)), right(left.size());
                        fill(rng, left);
                        fill(rng, right);
                        ASSERT_TRUE(twin.process(left, right, frames)) << "event " << event << " frames " << frames;
                        ASSERT_TRUE(twin.clocksAgree()) << "event " << event;

                        if (pathCase.changeEvery == 0 || event % pathCase.changeEvery != 0) continue;
                        // Each change moves to other settings, so it always starts a glide
                        // or a fade; a cut goes through its section counts in turn.
                        switch (pathCase.move) {
                        case Move::Nothing: break;
                        case Move::BandsGlide: glide += 1 + static_cast<unsigned>(rng() % 3); break;
                        case Move::LowCutFades:
                            lowAt = (lowAt + 1) % lowCounts.size();
                            chain.lowCut = lowCounts[lowAt];
                            fadeStarted = rng() % 2 == 0;
                            break;
                        case Move::HighCutFades:
                            highAt = (highAt + 1) % highCounts.size();
                            chain.highCut = highCounts[highAt];
                            fadeStarted = true;
                            break;
                        }
                        settings = settingsFor(chain, variant, glide);
                        twin.update(settings, false);
                    }
                }
            }
        }
    }
}

}  // namespace
