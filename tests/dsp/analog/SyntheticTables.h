// Small made-up Analog tables whose contents a test can predict. Stage 0 of
// every set is a gain g, or a one-pole low-pass with DC gain g when the band
// has a pole; further stages are a fixed stable biquad, or unity.
//
//   g(entry, interval i, stored position k) = 1 + positionStep * k
//       + entryStep * entry + jump * (flags at positions 1 .. i)
//
// so the data is continuous inside the table except at flagged positions,
// where the left end of the next interval lies `jump` higher.
#pragma once

#include "dsp/analog/AnalogSection.h"
#include "dsp/analog/tables/AnalogTables.h"

#include <array>
#include <vector>

using namespace veltra;

struct SyntheticBand {
    int selectors = 1;
    int positions = 1;
    int stages = 1;
    PositionMapping mapping = PositionMapping::Linear;
    std::vector<int> flaggedPositions;  // the same in every entry
    bool withFlagArray = false;         // a flag array (all zero unless flagged) even without flags
    double positionStep = 0.0;          // gain added per stored position
    double entryStep = 0.0;             // gain added per entry
    double jump = 0.0;                  // gain added at each flagged position
    double pole = 0.0;                  // 0: stage 0 is a plain gain
    bool filterStages = false;          // stages after the first filter rather than pass

    double gain(int entry, int interval, int k) const {
        int flagsSoFar = 0;
        for (int p : flaggedPositions)
            if (p >= 1 && p <= interval) ++flagsSoFar;
        return 1.0 + positionStep * k + entryStep * entry + jump * flagsSoFar;
    }
};

inline SyntheticBand bandShape(int selectors, int positions, int stages, PositionMapping mapping) {
    SyntheticBand b;
    b.selectors = selectors;
    b.positions = positions;
    b.stages = stages;
    b.mapping = mapping;
    return b;
}

// Bands shaped like the real ones (entries, positions, stages, mapping) but
// with unity content: the whole section passes the signal unchanged.
inline std::array<SyntheticBand, kAnalogBandCount> realShapes() {
    std::array<SyntheticBand, kAnalogBandCount> b;
    b[kAnalogHP] = bandShape(6, 1, 3, PositionMapping::Linear);
    b[kAnalogLP] = bandShape(6, 1, 2, PositionMapping::Linear);
    b[kAnalogHF] = bandShape(11, 129, 2, PositionMapping::Linear);
    b[kAnalogHF].withFlagArray = true;
    b[kAnalogHMF] = bandShape(21, 65, 4, PositionMapping::ArcCosine);
    b[kAnalogLMF] = bandShape(21, 65, 4, PositionMapping::ArcCosine);
    b[kAnalogLF] = bandShape(11, 65, 6, PositionMapping::ArcCosine);
    return b;
}

class SyntheticTables {
public:
    explicit SyntheticTables(const std::array<SyntheticBand, kAnalogBandCount>& bandShapes) : shapes(bandShapes) {
        for (int b = 0; b < kAnalogBandCount; ++b) build(b);
    }
    SyntheticTables(const SyntheticTables&) = delete;
    SyntheticTables& operator=(const SyntheticTables&) = delete;

    const AnalogTableDescriptor* descriptors() const { return table.data(); }
    const SyntheticBand& shape(int band) const { return shapes[band]; }

    // Installs these tables as the one source every AnalogSection::prepare of
    // the test sees (AnalogSection takes a plain function pointer).
    void install(AnalogSection& section) const {
        current() = this;
        section.setTableSource(&source);
    }

private:
    static const SyntheticTables*& current() {
        static const SyntheticTables* tables = nullptr;
        return tables;
    }
    static const AnalogTableDescriptor* source(AnalogTableRate rate) noexcept {
        requestedRate() = rate;
        return current() != nullptr ? current()->descriptors() : nullptr;
    }

public:
    // The rate of the last table request.
    static AnalogTableRate& requestedRate() {
        static AnalogTableRate rate = kAnalogRateCount;
        return rate;
    }

private:

    void appendSet(std::vector<double>& out, const SyntheticBand& s, double g) {
        for (int stage = 0; stage < s.stages; ++stage) {
            if (stage == 0) {
                const double b0 = s.pole == 0.0 ? g : g * (1.0 - s.pole);
                out.insert(out.end(), {b0, 0.0, 0.0, -s.pole, 0.0});
            } else if (s.filterStages) {
                // DC gain 1, poles well inside the unit circle.
                out.insert(out.end(), {0.5, 0.2, 0.1, -0.3, 0.1});
            } else {
                out.insert(out.end(), {1.0, 0.0, 0.0, 0.0, 0.0});
            }
        }
    }

    void build(int b) {
        const SyntheticBand& s = shapes[b];
        std::vector<double>& data = coefficients[b];
        std::vector<unsigned char>& flagBytes = flags[b];
        for (int e = 0; e < s.selectors; ++e) {
            if (s.positions < 2) {
                appendSet(data, s, s.gain(e, 0, 0));
                continue;
            }
            for (int i = 0; i < s.positions - 1; ++i) {
                appendSet(data, s, s.gain(e, i, i));
                appendSet(data, s, s.gain(e, i, i + 1));
            }
            for (int k = 0; k < s.positions - 1; ++k) {
                bool flagged = false;
                for (int p : s.flaggedPositions) flagged = flagged || (p == k && k >= 1);
                flagBytes.push_back(flagged ? 1 : 0);
            }
        }
        AnalogTableDescriptor& d = table[b];
        d.coefficients = data.data();
        d.selectorCount = s.selectors;
        d.positionCount = s.positions;
        d.stageCount = s.stages;
        d.positionMapping = s.mapping;
        d.discontinuityFlags =
            (s.positions > 1 && (s.withFlagArray || !s.flaggedPositions.empty())) ? flagBytes.data() : nullptr;
    }

    std::array<SyntheticBand, kAnalogBandCount> shapes;
    std::array<std::vector<double>, kAnalogBandCount> coefficients;
    std::array<std::vector<unsigned char>, kAnalogBandCount> flags;
    std::array<AnalogTableDescriptor, kAnalogBandCount> table{};
};
