// The committed tables against the analog prototypes they model, over
// 20 Hz - 20 kHz, next to what a plain bilinear transform of the same
// prototypes reaches. Also records the curve families for the report's plots.
#include "TableResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tables {
namespace {

constexpr double kPi = std::numbers::pi;
const char* const kBandNames[kAnalogBandCount] = {"HP", "LP", "HF", "HMF", "LMF", "LF"};

// Worst |digital - analog| in dB, and the same for the bilinear transform of
// the prototype, whose response is the analog one at 2 fs tan(w / 2).
struct Errors {
    // Both fields are running maxima that start at 0, so results can be merged by taking the
    // larger of each.
    double ours = 0;
    double bilinear = 0;
};

// Only ever raises the values in `errors`, so the caller decides whether to pass a fresh object or
// keep collecting. The grid must stay below Nyquist, where the tangent below has its pole.
void accumulate(Errors& errors, const Set& set, const Prototype& analog, const std::vector<double>& grid,
                double sampleRate) {
    for (double hz : grid) {
        const double reference = 20 * std::log10(std::abs(analog(hz)));
        errors.ours = std::max(errors.ours, std::fabs(gainDb(set, hz, sampleRate) - reference));
        // The bilinear transform squeezes the whole analog axis below Nyquist, so its response at
        // hz is the analog one at a higher frequency. At 20 kHz and a 44.1 kHz rate, tan(1.4248)
        // is about 6.80, which puts the warped frequency near 95 kHz.
        const double warped = sampleRate / kPi * std::tan(kPi * hz / sampleRate);
        errors.bilinear = std::max(errors.bilinear, std::fabs(20 * std::log10(std::abs(analog(warped))) - reference));
    }
}

// Works on stored positions, not knob values. The middle, index 32 of 65 or 64 of 129, belongs to
// both the boost and the cut half, so both are held to the tolerance there.
bool inUse(const Entry& e, int position, int positionCount) {
    if (!e.selectable) return false;
    const int middle = (positionCount - 1) / 2;
    if (e.kind == Kind::Boost) return position >= middle;
    if (e.kind == Kind::Cut) return position <= middle;
    return true;
}

// Limits in dB. HF and HMF get more room at 44.1 kHz, where Nyquist lies closer to the 20 kHz end
// of the grid. LMF and LF share the default.
double tolerance(int band, const Rate& rate) {
    const bool is44 = rate.id == kAnalogRate44100;
    switch (band) {
        case kAnalogHP: return 0.01;
        case kAnalogLP: return 0.05;
        case kAnalogHF: return is44 ? 0.2 : 0.1;
        case kAnalogHMF: return is44 ? 0.25 : 0.15;
        default: return 0.03;
    }
}

// A limit of 0 means there is no target: the row shows "-" and counts as met. The second row is a
// comparison only, so it is always marked met and uses the target column for the bilinear figure.
void recordRow(int band, const Rate& rate, const std::string& what, const Errors& e, double limit) {
    record({"Digital against the analog prototype", kBandNames[band], rate.name, what, format("%.5f dB", e.ours),
            limit > 0 ? format("%.2f dB", limit) : "-", limit <= 0 || e.ours <= limit});
    record({"Bilinear comparison (worst dB error of a plain bilinear design of the same prototypes)", kBandNames[band],
            rate.name, what, format("ours %.5f dB", e.ours), format("bilinear %.3f dB", e.bilinear), true});
}

TEST(AnalogTablePrototypes, FixedBandsFollowTheirPrototypes) {
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(20, 20000, 300);
        for (int band : {kAnalogHP, kAnalogLP}) {
            const AnalogTableDescriptor& d = descriptor(rate, band);
            Errors errors;
            for (int entry = 0; entry < 6; ++entry) {
                const Prototype analog = band == kAnalogHP ? hpPrototype(entry) : lpPrototype(entry);
                // Fresh for each entry, so a failure names the entry that caused it; the band's
                // maximum is merged afterwards.
                Errors one;
                accumulate(one, storedSet(d, entry, 0), analog, grid, rate.hz);
                EXPECT_LE(one.ours, tolerance(band, rate)) << kBandNames[band] << " entry " << entry << " at "
                                                           << rate.name;
                errors.ours = std::max(errors.ours, one.ours);
                errors.bilinear = std::max(errors.bilinear, one.bilinear);
            }
            recordRow(band, rate, "all entries", errors, tolerance(band, rate));
        }
    }
}

TEST(AnalogTablePrototypes, KnobBandsFollowTheirPrototypes) {
    for (const Rate& rate : kRates) {
        const std::vector<double> grid = logGrid(20, 20000, 300);
        Errors used[kAnalogBandCount], glide[kAnalogBandCount], variants[kAnalogBandCount];
        for (const Entry& e : knobEntries()) {
            const AnalogTableDescriptor& d = descriptor(rate, e.band);
            for (int k = 0; k < d.positionCount; ++k) {
                const Set set = storedSet(d, e.entry, k);
                // The prototype is built for the gain this set really has at its reference
                // frequency. A gain that is off the display calibration therefore does not show up
                // here; only the shape of the curve is compared.
                const Prototype analog = knobPrototype(e, gainDb(set, e.referenceHz, rate.hz));
                Errors one;
                accumulate(one, set, analog, grid, rate.hz);
                // The selectable test has to come first: inUse is also false for the variants,
                // which would otherwise be counted with the glide halves.
                Errors& into = !e.selectable ? variants[e.band] : inUse(e, k, d.positionCount) ? used[e.band]
                                                                                                  : glide[e.band];
                into.ours = std::max(into.ours, one.ours);
                into.bilinear = std::max(into.bilinear, one.bilinear);
                if (inUse(e, k, d.positionCount)) {
                    // Only positions in use are held to the limit. A failed ASSERT leaves the test
                    // at once, so the rows below are then not recorded.
                    ASSERT_LE(one.ours, tolerance(e.band, rate)) << entryName(e) << " position " << k << " at "
                                                                 << rate.name;
                }
            }
        }
        for (int band = kAnalogHF; band < kAnalogBandCount; ++band) {
            recordRow(band, rate, "selected entries, every stored position", used[band], tolerance(band, rate));
            // The bell bands report their unselected boost and cut halves, the shelves their
            // variants. Both pass a limit of 0, so neither can fail.
            if (band == kAnalogHMF || band == kAnalogLMF)
                recordRow(band, rate, "unselected halves (heard during a glide; not a target)", glide[band], 0);
            else
                recordRow(band, rate, "peaking variants (never selected; not a target)", variants[band], 0);
        }
    }
}

// Curve families for the plots: the sets the plug-in loads at every second
// whole knob position, as a user would set them.
TEST(AnalogTablePrototypes, RecordCurveFamilies) {
    for (const Rate& rate : kRates) {
        // Stops just short of Nyquist, at about 22028 Hz for the 44.1 kHz rate.
        const std::vector<double> grid = logGrid(10, rate.hz / 2 * 0.999, 240);
        const std::string suffix = rate.id == kAnalogRate44100 ? "_44100.csv" : "_48000.csv";
        auto curve = [&](const Set& set) {
            std::vector<double> db;
            for (double hz : grid) db.push_back(gainDb(set, hz, rate.hz));
            return db;
        };
        for (int band : {kAnalogHP, kAnalogLP})
            for (int entry = 0; entry < 6; ++entry)
                recordCurve(std::string(band == kAnalogHP ? "hp" : "lp") + suffix, "entry " + std::to_string(entry),
                            grid, curve(storedSet(descriptor(rate, band), entry, 0)));
        for (const Entry& e : knobEntries()) {
            if (!e.selectable) continue;
            const char* file = e.band == kAnalogHF ? "hf" : e.band == kAnalogHMF ? "hmf" : e.band == kAnalogLMF ? "lmf" : "lf";
            for (int knob = -10; knob <= 10; knob += 2) {
                // Gives each knob setting to one half only, with knob 0 going to the boost entry.
                // A bell item thus yields 11 curves, five from the cut entry and six from the
                // boost entry, and no label appears twice.
                if ((e.kind == Kind::Boost && knob < 0) || (e.kind == Kind::Cut && knob >= 0)) continue;
                recordCurve(file + suffix, "item " + std::to_string(e.item) + " knob " + std::to_string(knob), grid,
                            curve(loadedSet(descriptor(rate, e.band), e.entry, knobPosition(knob))));
            }
        }
    }
}

}  // namespace
}  // namespace tables
