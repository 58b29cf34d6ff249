// Descriptors of the Analog model tables. The data itself is assembled from
// the generated files in data/ (AnalogTableData.S).
#include "dsp/analog/tables/AnalogTables.h"

namespace veltra {

// Declares a table's first value and the symbol just past its last. The end symbol is typed as
// bytes, so it marks an address and is not read as a value. Hidden visibility keeps both symbols
// inside the library that contains them.
#define VELTRA_TABLE(name)                                                  \
    __attribute__((visibility("hidden"))) extern const double name[];       \
    __attribute__((visibility("hidden"))) extern const unsigned char name##_end[]
#define VELTRA_FLAGS(name)                                                  \
    __attribute__((visibility("hidden"))) extern const unsigned char name[]; \
    __attribute__((visibility("hidden"))) extern const unsigned char name##_end[]

extern "C" {
// C linkage leaves these names unmangled, so they must match the assembled labels exactly. The
// extent macros below also build them from band and rate, so a renamed table has to change in all
// these places.
VELTRA_TABLE(veltra_analog_hp_44100);
VELTRA_TABLE(veltra_analog_lp_44100);
VELTRA_TABLE(veltra_analog_hf_44100);
VELTRA_TABLE(veltra_analog_hmf_44100);
VELTRA_TABLE(veltra_analog_lmf_44100);
VELTRA_TABLE(veltra_analog_lf_44100);
VELTRA_TABLE(veltra_analog_hp_48000);
VELTRA_TABLE(veltra_analog_lp_48000);
VELTRA_TABLE(veltra_analog_hf_48000);
VELTRA_TABLE(veltra_analog_hmf_48000);
VELTRA_TABLE(veltra_analog_lmf_48000);
VELTRA_TABLE(veltra_analog_lf_48000);
// Only the four gain bands have flags; HP and LP have none.
VELTRA_FLAGS(veltra_analog_hf_44100_flags);
VELTRA_FLAGS(veltra_analog_hmf_44100_flags);
VELTRA_FLAGS(veltra_analog_lmf_44100_flags);
VELTRA_FLAGS(veltra_analog_lf_44100_flags);
VELTRA_FLAGS(veltra_analog_hf_48000_flags);
VELTRA_FLAGS(veltra_analog_hmf_48000_flags);
VELTRA_FLAGS(veltra_analog_lmf_48000_flags);
VELTRA_FLAGS(veltra_analog_lf_48000_flags);
}

namespace {

constexpr PositionMapping kLinear = PositionMapping::Linear;
constexpr PositionMapping kArcCosine = PositionMapping::ArcCosine;

// Chain order: HP, LP, HF, HMF, LMF, LF.
const AnalogTableDescriptor kDescriptors[kAnalogRateCount][kAnalogBandCount] = {
    {
        {veltra_analog_hp_44100, 6, 1, 3, kLinear, nullptr},
        {veltra_analog_lp_44100, 6, 1, 2, kLinear, nullptr},
        {veltra_analog_hf_44100, 11, 129, 2, kLinear, veltra_analog_hf_44100_flags},
        {veltra_analog_hmf_44100, 21, 65, 4, kArcCosine, veltra_analog_hmf_44100_flags},
        {veltra_analog_lmf_44100, 21, 65, 4, kArcCosine, veltra_analog_lmf_44100_flags},
        {veltra_analog_lf_44100, 11, 65, 6, kArcCosine, veltra_analog_lf_44100_flags},
    },
    {
        {veltra_analog_hp_48000, 6, 1, 3, kLinear, nullptr},
        {veltra_analog_lp_48000, 6, 1, 2, kLinear, nullptr},
        {veltra_analog_hf_48000, 11, 129, 2, kLinear, veltra_analog_hf_48000_flags},
        {veltra_analog_hmf_48000, 21, 65, 4, kArcCosine, veltra_analog_hmf_48000_flags},
        {veltra_analog_lmf_48000, 21, 65, 4, kArcCosine, veltra_analog_lmf_48000_flags},
        {veltra_analog_lf_48000, 11, 65, 6, kArcCosine, veltra_analog_lf_48000_flags},
    },
};

// Start and end addresses of one table and of its flags, each end lying one past the last byte.
// Both flag pointers are null when a band has no flags.
struct Extent {
    const void* begin;
    const unsigned char* end;
    const unsigned char* flagsBegin;
    const unsigned char* flagsEnd;
};

// Pastes four symbol names in the field order of Extent. For hf and 44100 they are
// veltra_analog_hf_44100, then the same name with _end, _flags and _flags_end.
#define VELTRA_EXTENT(band, rate)                                                         \
    { veltra_analog_##band##_##rate, veltra_analog_##band##_##rate##_end,                  \
      veltra_analog_##band##_##rate##_flags, veltra_analog_##band##_##rate##_flags_end }
#define VELTRA_EXTENT_NO_FLAGS(band, rate) \
    { veltra_analog_##band##_##rate, veltra_analog_##band##_##rate##_end, nullptr, nullptr }

// Must keep the rate and band order of kDescriptors, because the same indices select a table's
// descriptor and its extent.
const Extent kExtents[kAnalogRateCount][kAnalogBandCount] = {
    {VELTRA_EXTENT_NO_FLAGS(hp, 44100), VELTRA_EXTENT_NO_FLAGS(lp, 44100), VELTRA_EXTENT(hf, 44100),
     VELTRA_EXTENT(hmf, 44100), VELTRA_EXTENT(lmf, 44100), VELTRA_EXTENT(lf, 44100)},
    {VELTRA_EXTENT_NO_FLAGS(hp, 48000), VELTRA_EXTENT_NO_FLAGS(lp, 48000), VELTRA_EXTENT(hf, 48000),
     VELTRA_EXTENT(hmf, 48000), VELTRA_EXTENT(lmf, 48000), VELTRA_EXTENT(lf, 48000)},
};

// An enum variable can hold a value that names no rate, so this check comes before a rate is used
// as an array index.
bool validRate(AnalogTableRate rate) noexcept { return rate == kAnalogRate44100 || rate == kAnalogRate48000; }

}  // namespace

// Returns the row of kAnalogBandCount descriptors in chain order, or null for a rate without
// tables, so callers must test the result before indexing it.
const AnalogTableDescriptor* analogTableDescriptors(AnalogTableRate rate) noexcept {
    return validRate(rate) ? kDescriptors[rate] : nullptr;
}

// Sizes come from the linked symbols rather than from the descriptors, so the two can be compared.
// An unknown rate or band gives a default-constructed extent.
AnalogTableExtent analogTableExtent(AnalogTableRate rate, int band) noexcept {
    if (!validRate(rate) || band < 0 || band >= kAnalogBandCount) return {};
    const Extent& e = kExtents[rate][band];
    const unsigned char* begin = static_cast<const unsigned char*>(e.begin);
    AnalogTableExtent out;
    // The subtraction is in bytes, so 720 bytes give 90 values. The division drops any partial
    // value at the end.
    out.valueCount = static_cast<long>(e.end - begin) / static_cast<long>(sizeof(double));
    // Flags are single bytes, so the pointer difference is already their count.
    out.flagCount = e.flagsBegin ? static_cast<long>(e.flagsEnd - e.flagsBegin) : 0;
    return out;
}

}  // namespace veltra
