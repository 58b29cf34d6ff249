// Generates the Analog section's coefficient tables and discontinuity flags
// for 44100 Hz and 48000 Hz.
//
//   veltra-analog-tables OUTPUT_DIR [--verbose]
//
// writes <band>_<rate>.f64 (little-endian float64, the table layout the
// plug-in reads) and <band>_<rate>.flags for HF, HMF, LMF and LF.
#include "BandDesign.h"
#include "GainTrim.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace gen;

// One file's worth of output for a band and rate: values grows entry by entry, five doubles per
// stage, while flags grows by one byte per interval. Nothing in the table records where an entry
// or stage begins, so a reader has to know the shape.
struct Table {
    std::vector<double> values;
    std::vector<unsigned char> flags;
};

// The order b0, b1, b2, a1, a2 is the file layout, and the stages follow in the order the set
// holds them.
void append(Table& table, const CoefficientSet& set) {
    for (const Stage& s : set) table.values.insert(table.values.end(), {s.b0, s.b1, s.b2, s.a1, s.a2});
}

// Every interval stores both ends; with one continuous family per entry the
// right end of interval k-1 is the left end of interval k, so no flag is set.
void appendEntry(Table& table, const std::vector<CoefficientSet>& positions) {
    // 129 positions give 128 intervals, hence 256 sets, with each inner position written twice.
    for (size_t k = 0; k + 1 < positions.size(); ++k) {
        append(table, positions[k]);
        append(table, positions[k + 1]);
    }
    // Needs at least one position, because size() - 1 is unsigned and would wrap on an empty
    // vector.
    table.flags.insert(table.flags.end(), positions.size() - 1, 0);
}

bool writeFile(const std::string& path, const void* data, size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
    // fclose comes first in the test so that the file is closed even after a short write; its
    // result counts because buffered data may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

// Doubles go out exactly as they lie in memory, so the byte order in the file is that of the
// machine running this.
bool writeTable(const std::string& dir, const char* band, int rate, const Table& table) {
    const std::string stem = dir + "/" + band + "_" + std::to_string(rate);
    if (!writeFile(stem + ".f64", table.values.data(), table.values.size() * sizeof(double))) return false;
    // Tables built with append alone, hp and lp, have no flags and get no .flags file.
    if (!table.flags.empty() && !writeFile(stem + ".flags", table.flags.data(), table.flags.size())) return false;
    return true;
}

void report(bool verbose, const char* band, int rate, int entry, const TrimmedFamily& t) {
    if (verbose)
        std::printf("%-3s %d entry %2d: display error %.4Lf dB at whole knobs, %.4Lf dB anywhere\n", band, rate,
                    entry, t.worstAtWholeKnobs, t.worstAnywhere);
}

// Repeats one set at every position, so that an entry that does not depend on the knob still takes
// as much room as a swept one of that shape.
std::vector<CoefficientSet> constant(const CoefficientSet& set, int positions) {
    return std::vector<CoefficientSet>(static_cast<size_t>(positions), set);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [--verbose]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const bool verbose = argc > 2 && std::strcmp(argv[2], "--verbose") == 0;
    constexpr TableShape kLinear129{129, false};
    constexpr TableShape kArcCosine65{65, true};

    // Both rates are built from scratch. A failed write ends the run at once, leaving the files
    // already written in place.
    for (int rate : {44100, 48000}) {
        const RateContext context(rate);

        Table hp, lp;
        // The filters have six entries of a single set each, with no knob position to interpolate
        // over, so they bypass appendEntry.
        for (int e = 0; e < 6; ++e) append(hp, designHp(context, e));
        for (int e = 0; e < 6; ++e) append(lp, designLp(context, e));

        Table hf;
        // Entry 0 is the band switched out; the designed entries start at 1, which is why the
        // loops below count from there.
        appendEntry(hf, constant(bandOutSet(kHfStages, 0), kLinear129.positionCount));
        for (int e = 1; e <= 10; ++e) {
            // Two neighbouring entries share a gain curve, taken in descending order: entries 1
            // and 2 use curve 4, entries 9 and 10 use curve 0.
            const GainCurve& curve = hfGainCurve(4 - (e - 1) / 2);
            const TrimmedFamily t = trimFamily(context, hfFamily(context, e), curve, curve, kLinear129);
            report(verbose, "HF", rate, e, t);
            appendEntry(hf, t.sets);
        }

        // Index 0 collects LMF and index 1 HMF; the writeTable calls below rely on this.
        Table mid[2];
        for (int high = 0; high < 2; ++high) {
            appendEntry(mid[high], constant(bandOutSet(kMidStages, kMidFlatDb), kArcCosine65.positionCount));
            for (int e = 1; e <= 20; ++e) {
                // Entries pair up here too, but ascending: 1 and 2 give item 0, 19 and 20 give
                // item 9.
                const int item = (e - 1) / 2;
                const GainCurve& cut = high ? hmfGainCurve(item, true) : lmfGainCurve(item, true);
                const GainCurve& boost = high ? hmfGainCurve(item, false) : lmfGainCurve(item, false);
                const TrimmedFamily t = trimFamily(context, midFamily(context, high != 0, e), cut, boost, kArcCosine65);
                report(verbose, high ? "HMF" : "LMF", rate, e, t);
                appendEntry(mid[high], t.sets);
            }
        }

        Table lf;
        appendEntry(lf, constant(bandOutSet(kLfStages, 0), kArcCosine65.positionCount));
        for (int e = 1; e <= 10; ++e) {
            // Ascending, unlike HF: entries 1 and 2 use curve 0, entries 9 and 10 use curve 4. One
            // curve serves both cut and boost.
            const GainCurve& curve = lfGainCurve((e - 1) / 2);
            const TrimmedFamily t = trimFamily(context, lfFamily(context, e), curve, curve, kArcCosine65);
            report(verbose, "LF", rate, e, t);
            appendEntry(lf, t.sets);
        }

        // The && chain stops at the first file that fails, so later ones are not attempted.
        const bool ok = writeTable(dir, "hp", rate, hp) && writeTable(dir, "lp", rate, lp) &&
                        writeTable(dir, "hf", rate, hf) && writeTable(dir, "hmf", rate, mid[1]) &&
                        writeTable(dir, "lmf", rate, mid[0]) && writeTable(dir, "lf", rate, lf);
        if (!ok) {
            std::fprintf(stderr, "analog-tables: cannot write to %s\n", dir.c_str());
            return 1;
        }
    }
    return 0;
}
