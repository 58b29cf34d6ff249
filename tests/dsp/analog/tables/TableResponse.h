// Measuring the Analog tables: responses of stored and loaded coefficient
// sets, the analog prototypes they model (written out here from their s-domain
// formulas, independently of the generator), the display calibration, and the
// searches the checks need. Plus a collector for the generated report.
#pragma once

#include "dsp/analog/GainCalibration.h"
#include "dsp/analog/TableMapping.h"
#include "dsp/analog/tables/AnalogTables.h"

#include <complex>
#include <functional>
#include <string>
#include <vector>

using namespace veltra;

namespace tables {

struct Rate {
    AnalogTableRate id;
    double hz;
    const char* name;
};
inline constexpr Rate kRates[2] = {{kAnalogRate44100, 44100.0, "44.1 kHz"}, {kAnalogRate48000, 48000.0, "48 kHz"}};

using Set = std::vector<BiquadCoefficients>;

const AnalogTableDescriptor& descriptor(const Rate& rate, int band);

// Set stored at position k of an entry (a left end, or the last right end).
Set storedSet(const AnalogTableDescriptor& d, int entry, int position);
// Right end of interval k-1 and left end of interval k, for the flag check.
Set rightEndOf(const AnalogTableDescriptor& d, int entry, int interval);
Set leftEndOf(const AnalogTableDescriptor& d, int entry, int interval);
// What the plug-in loads for a knob position: tablePosition, then the cascade load.
Set loadedSet(const AnalogTableDescriptor& d, int entry, double position);
// Set interpolated at `fraction` inside interval k.
Set interpolatedSet(const AnalogTableDescriptor& d, int entry, int interval, double fraction);

std::complex<double> response(const Set& set, double hz, double sampleRate);
double gainDb(const Set& set, double hz, double sampleRate);
// Largest pole radius over the stages.
double poleRadius(const Set& set);

std::vector<double> logGrid(double low, double high, int count);

// The display's gain for a knob (-10..+10), as the parameter display
// interpolates the calibration curves; `cut` for knob < 0, else `boost`.
double displayGain(const GainCurve& cut, const GainCurve& boost, double knob);
inline double knobPosition(double knob) { return knob * 0.5 / 10 + 0.5; }

// What each knob-dependent entry is.
enum class Kind { Out, HighShelf, LowShelf, Peaking, Boost, Cut };
struct Entry {
    int band = 0;
    int entry = 0;
    Kind kind = Kind::Out;
    int item = 0;             // list item of the band's frequency selector
    double referenceHz = 0;   // where the calibration is measured
    const GainCurve* cut = nullptr;
    const GainCurve* boost = nullptr;
    bool selectable = false;  // some setting of the plug-in selects it
};
// Every entry of HF, HMF, LMF and LF except band out.
std::vector<Entry> knobEntries();
std::string entryName(const Entry& e);

// Analog prototype magnitudes (linear) at hz, independent of sample rate.
using Prototype = std::function<std::complex<double>(double hz)>;
Prototype hpPrototype(int entry);
Prototype lpPrototype(int entry);
// The prototype of a knob entry whose gain at its reference is `gainDb`.
Prototype knobPrototype(const Entry& e, double gainDb);

// Searches on |H| in dB over `hz` rising: first crossing of `level`, refined by
// bisection in log frequency; 0 if none.
double crossing(const std::function<double(double)>& db, double level, double low, double high);

// Report collector: figures are written out when VELTRA_ANALOG_TABLE_REPORT
// names a file (and curves when VELTRA_ANALOG_TABLE_CURVES names a folder).
struct Figure {
    std::string section;  // table the row belongs to
    std::string band;
    std::string rate;
    std::string what;
    std::string achieved;
    std::string target;
    bool met = true;
};
void record(const Figure& figure);
void recordCurve(const std::string& file, const std::string& label, const std::vector<double>& hz,
                 const std::vector<double>& db);
std::string format(const char* fmt, double value);

}  // namespace tables
