// The built library, loaded and driven through its C ABI only.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "framework/FlushToZero.h"
#include "host/BuiltPlugin.h"
#include "hostkit/RecordingHost.h"
#include "VeltraVersion.h"

using namespace veltra;

namespace {

// Plays the host against the loaded library through its AEffect record: opcodes go through
// dispatch, parameter values through getParameter and setParameter, audio through
// processReplacing. Parameter indices tie the tests together, because the text table, the ids in
// the state chunk and the values set before a block all use the same 232 positions. Further checks
// cover exact pass-through, the caller's floating-point mode and a foreign locale. Where a test
// changes the rounding mode or the locale, it collects its results, restores the setting and only
// then asserts on them.
class PluginAbi : public OpenedPluginTest {
protected:
    hostkit::RecordingHost host;
};

// The position in this list is the parameter index, so the order matters as much as the spelling.
// The 36 fixed ids take 0 to 35, a0 to a95 take 36 to 131, linea 132, b0 to b95 133 to 228, lineb
// 229, rms 230 and power 231, which makes 232. The curve ids count from zero while the displayed
// names count from one: a0 is "Curve A1".
std::vector<std::string> expectedIds() {
    std::vector<std::string> ids = {
        "acqtime",   "clear",     "mode",     "a_hp_in",   "a_hp",      "a_lf_in",   "a_lf_freq", "a_lf_gain",
        "a_lm_in",   "a_lm_freq", "a_lm_gain", "a_hm_in",  "a_hm_freq", "a_hm_gain", "a_hf_in",   "a_hf_freq",
        "a_hf_gain", "a_lp_in",   "a_lp",     "d_lc_in",   "d_lc",      "d_ls_in",   "d_ls_freq", "d_ls_gain",
        "d_lm_in",   "d_lm_freq", "d_lm_gain", "d_hm_in",  "d_hm_freq", "d_hm_gain", "d_hs_in",   "d_hs_freq",
        "d_hs_gain", "d_hc_in",   "d_hc",     "page"};
    for (int k = 0; k < 96; ++k) ids.push_back("a" + std::to_string(k));
    ids.push_back("linea");
    for (int k = 0; k < 96; ++k) ids.push_back("b" + std::to_string(k));
    ids.push_back("lineb");
    ids.push_back("rms");
    ids.push_back("power");
    return ids;
}

// Copies the bytes because ids of varying length leave the floats at unaligned offsets, where a
// cast pointer would be undefined behaviour. The caller must make sure that four bytes exist from
// the offset on.
float floatAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    float f;
    std::memcpy(&f, bytes.data() + at, 4);
    return f;
}

}  // namespace

TEST_F(PluginAbi, TheHostSeesTheEqualizer) {
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numParams, 232);
    EXPECT_EQ(effect->numPrograms, 1);
    EXPECT_EQ(effect->numInputs, 2);
    EXPECT_EQ(effect->numOutputs, 2);
    // In the VST 2.4 flag bits this is 16 for processReplacing plus 32 for state saved as chunks.
    EXPECT_EQ(effect->flags, 48);
    EXPECT_EQ(effect->initialDelay, 0);
    // Hosts find the plug-in of a saved session by this number, so a changed value would cut
    // existing sessions off from it.
    EXPECT_EQ(effect->uniqueID, 0x5176376B);
    // The project's one version (CMake's 1.3.0 is the record's 1300) is the engine's.
    EXPECT_EQ(effect->version, kProductVersionNumber);
    EXPECT_NE(effect->processReplacing, nullptr);
    EXPECT_EQ(effect->processDoubleReplacing, nullptr);
    EXPECT_EQ(textOf(effect, effGetEffectName), "Veltra Lumora Equalizer");
    EXPECT_EQ(textOf(effect, effGetVendorString), "Norrveld Audio");
    EXPECT_EQ(textOf(effect, effGetProductString), "Veltra Lumora Equalizer");
    EXPECT_EQ(dispatch(effect, effGetVendorVersion), kProductVersionNumber);
    EXPECT_EQ(dispatch(effect, effGetPlugCategory), kPlugCategEffect);
    EXPECT_EQ(dispatch(effect, effGetTailSize), 44100);
    EXPECT_EQ(textOf(effect, effGetProgramName), "Default");
    // In VST 2.4 an answer of -1 is a definite no, whereas 0 would mean "don't know".
    EXPECT_EQ(dispatch(effect, effCanDo, 0, 0, const_cast<char*>("receiveVstEvents")), -1);
}

TEST_F(PluginAbi, NamesLabelsAndDefaultTexts) {
    struct Case {
        VstInt32 index;
        const char* name;
        const char* label;
        const char* display;
    };
    // The rows include both ends of the index range and the seams between the curve runs (131,
    // 132, 133), where an offset by one would show. The display carries its own unit even where
    // the label is empty, and may scale it: index 28 has the label "Hz" but shows "3.30 kHz".
    const Case cases[] = {
        {0, "Acq Time", "", "1 s"},          {1, "Clear", "", "Off"},
        {2, "EQ Mode", "", "Analog"},        {6, "LF Freq", "", "100 Hz"},
        {7, "LF Gain", "", "0.0 dB"},        {13, "HMF Gain", "", "+0.2 dB"},
        {20, "Low Cut", "", "24 Hz"},        {22, "Low Freq", "Hz", "75 Hz"},
        {23, "Low Gain", "dB", "0.0 dB"},    {28, "Hi-Mid Freq", "Hz", "3.30 kHz"},
        {31, "High Freq", "Hz", "12.0 kHz"}, {34, "High Cut", "", "20 kHz"},
        {35, "Page", "", "A"},               {36, "Curve A1", "dB", "-70.0 dB"},
        {131, "Curve A96", "dB", "-70.0 dB"}, {132, "Line A", "dB", "-70.0 dB"},
        {133, "Curve B1", "dB", "-70.0 dB"}, {230, "RMS", "dB", "---"},
        {231, "Power", "", "On"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textOf(effect, effGetParamName, c.index), c.name) << c.index;
        EXPECT_EQ(textOf(effect, effGetParamLabel, c.index), c.label) << c.index;
        EXPECT_EQ(textOf(effect, effGetParamDisplay, c.index), c.display) << c.index;
    }
    for (VstInt32 i = 0; i < 232; ++i) EXPECT_EQ(dispatch(effect, effCanBeAutomated, i), 1) << i;
    // One past the last index, so the range check must refuse it.
    EXPECT_EQ(dispatch(effect, effCanBeAutomated, 232), 0);

    effect->setParameter(effect, 2, 1.0f);
    EXPECT_EQ(textOf(effect, effGetParamDisplay, 2), "Digital");
    // A value between the two ends still has to land on one of the two states; 0.3 counts as
    // "Off".
    effect->setParameter(effect, 231, 0.3f);
    EXPECT_EQ(textOf(effect, effGetParamDisplay, 231), "Off");
}

TEST_F(PluginAbi, AFreshChunkHoldsEveryParameterInIndexOrder) {
    const std::vector<std::uint8_t> chunk = chunkOf(effect);
    ASSERT_GE(chunk.size(), 16u);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "NQRZ");
    EXPECT_EQ(chunk[4], 2);
    EXPECT_EQ(chunk[8], 232);
    EXPECT_EQ(chunk[9], 0);
    // The entries start after a 12-byte header. An entry is a length byte, the id without a
    // terminator, the plain value and then the normalized value. "acqtime" has its length at 12,
    // text at 13 to 19, floats at 20 and 24, and the next entry begins at 28.
    std::size_t at = 12;
    const std::vector<std::string> ids = expectedIds();
    std::vector<float> plain;
    for (VstInt32 i = 0; i < 232; ++i) {
        ASSERT_LT(at, chunk.size());
        const std::size_t length = chunk[at];
        ASSERT_EQ(std::string(chunk.begin() + static_cast<long>(at) + 1, chunk.begin() + static_cast<long>(at + 1 + length)),
                  ids[static_cast<std::size_t>(i)]) << i;
        at += 1 + length;
        plain.push_back(floatAt(chunk, at));
        EXPECT_EQ(floatAt(chunk, at + 4), effect->getParameter(effect, i)) << i;
        at += 8;
    }
    // Equality, not a lower bound, so nothing may follow the last field. An integer zero has the
    // same bits as 0.0f, which lets the float reader check it.
    ASSERT_EQ(chunk.size(), at + 4);  // the extra-data length, zero
    EXPECT_EQ(floatAt(chunk, at), 0.0f);
    // Plain values are the defaults in their own units.
    EXPECT_EQ(plain[9], 3.0f);  // "LMF Freq" at "390 Hz"
    EXPECT_NEAR(plain[22], 75.0f, 1e-3f);
    EXPECT_EQ(plain[23], 0.0f);
    EXPECT_EQ(plain[230], -90.0f);
    EXPECT_EQ(plain[231], 1.0f);
}

TEST_F(PluginAbi, ChunksRestoreAnotherInstanceAndRejectedOnesChangeNothing) {
    // These values must differ from the defaults, or a partly applied chunk could not be told from
    // a rejected one.
    effect->setParameter(effect, 2, 1.0f);
    effect->setParameter(effect, 23, 0.625f);
    effect->setParameter(effect, 40, 0.2f);
    effect->setParameter(effect, 231, 0.0f);
    const std::vector<std::uint8_t> saved = chunkOf(effect);

    AEffect* other = library.create(hostkit::RecordingHost::callback);
    ASSERT_NE(other, nullptr);
    const std::vector<float> fresh = cellsOf(other);
    // The cuts fall inside the header (0 and 11), one byte into the first plain value (21, as that
    // float starts at 20), mid-way, and one byte short of the last normalized value (the 4-byte
    // trailer and one more). The late cuts catch a loader that writes parameters while it is still
    // parsing.
    for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{12 + 9}, saved.size() / 2, saved.size() - 5}) {
        std::vector<std::uint8_t> truncated(saved.begin(), saved.begin() + static_cast<long>(cut));
        EXPECT_EQ(dispatch(other, effSetChunk, 0, static_cast<VstIntPtr>(cut), truncated.data()), 0) << cut;
        EXPECT_EQ(cellsOf(other), fresh) << cut;
    }
    EXPECT_EQ(dispatch(other, effSetChunk, 0, static_cast<VstIntPtr>(saved.size()),
                       const_cast<std::uint8_t*>(saved.data())), 1);
    EXPECT_EQ(cellsOf(other), cellsOf(effect));
    EXPECT_EQ(textOf(other, effGetParamDisplay, 231), "Off");
    dispatch(other, effClose);
}

TEST_F(PluginAbi, StringToParameter) {
    EXPECT_EQ(dispatch(effect, effString2Parameter, 2, 0, const_cast<char*>("Digital")), 1);
    EXPECT_EQ(effect->getParameter(effect, 2), 1.0f);
    // Matching is case-sensitive.
    EXPECT_EQ(dispatch(effect, effString2Parameter, 2, 0, const_cast<char*>("digital")), 0);
    EXPECT_EQ(dispatch(effect, effString2Parameter, 23, 0, const_cast<char*>("12.5 dB")), 1);
    EXPECT_EQ(textOf(effect, effGetParamDisplay, 23), "+12.5 dB");
    EXPECT_EQ(dispatch(effect, effString2Parameter, 23, 0, const_cast<char*>("dB")), 0);
    // "nan" counts as parsed but must not be stored as such. The parameter held +12.5 dB before,
    // so the 0.0 read next comes from this call.
    EXPECT_EQ(dispatch(effect, effString2Parameter, 23, 0, const_cast<char*>("nan")), 1);
    EXPECT_EQ(effect->getParameter(effect, 23), 0.0f);
}

TEST_F(PluginAbi, AudioPassesThrough) {
    effect->setParameter(effect, 2, 1.0f);  // "Digital" with every band flat: nothing in the path
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effect, effSetBlockSize, 0, 512);
    dispatch(effect, effMainsChanged, 0, 1);
    // The same running instance takes all four lengths, and 4096 exceeds the 512 announced above,
    // so the announced size must not act as a limit.
    for (int frames : {1, 17, 512, 4096}) {
        HostBuffers b(frames);
        effect->processReplacing(effect, b.inputs, b.outputs, frames);
        // Exact equality also rules out a delay, in line with the initialDelay of 0.
        EXPECT_EQ(b.output(0), b.input(0)) << frames;
        EXPECT_EQ(b.output(1), b.input(1)) << frames;
        EXPECT_TRUE(b.guardsIntact()) << frames;
    }
    HostBuffers inPlace(64);
    const std::vector<float> original = inPlace.input(0);
    // Hosts may pass the same buffers as input and output, so input samples must be read before
    // they are overwritten.
    effect->processReplacing(effect, inPlace.inputs, inPlace.inputs, 64);
    EXPECT_EQ(inPlace.input(0), original);
    EXPECT_EQ(inPlace.output(0), std::vector<float>(64, -7.0f));  // the separate outputs were not touched

    HostBuffers silent(64);
    // Without inputs the block must be filled with silence, not left at the fill value of -7.
    effect->processReplacing(effect, nullptr, silent.outputs, 64);
    EXPECT_EQ(silent.output(0), std::vector<float>(64, 0.0f));
    // Neither a missing output list nor a block of zero frames may disturb the zeros written
    // before.
    effect->processReplacing(effect, silent.inputs, nullptr, 64);
    effect->processReplacing(effect, silent.inputs, silent.outputs, 0);
    EXPECT_EQ(silent.output(0), std::vector<float>(64, 0.0f));
    EXPECT_TRUE(silent.guardsIntact());
}

namespace {

struct BlockProbe {
    // Starts at a value the multiplication cannot give, so a later 0 proves that the probe ran.
    static inline float product = -1.0f;
    static inline std::uint64_t controlWord = 0;
    static void measure() {
        // Volatile forces the multiplication to happen at run time, under the mode then in force.
        // Half of FLT_MIN is a subnormal number, which becomes 0 only when results are flushed.
        volatile float tiny = FLT_MIN;
        volatile float half = 0.5f;
        product = tiny * half;
        controlWord = FlushToZeroGuard::read();
    }
};

}  // namespace

TEST_F(PluginAbi, BlocksRunWithFlushToZeroAndRestoreTheCallersMode) {
    VstTimeInfo time{};
    host.timeAnswer = &time;
    // The time query comes from inside the block.
    host.onCall = [](const hostkit::RecordingHost::Call& call) {
        if (call.opcode == audioMasterGetTime) BlockProbe::measure();
    };
    HostBuffers b(32);
    volatile float tiny = FLT_MIN;
    volatile float half = 0.5f;
    // The test thread itself must not flush, or the zero seen inside the block would prove
    // nothing.
    ASSERT_GT(tiny * half, 0.0f);
    const auto before = FlushToZeroGuard::read();

    effect->processReplacing(effect, b.inputs, b.outputs, 32);
    EXPECT_EQ(BlockProbe::product, 0.0f);
    EXPECT_EQ(BlockProbe::controlWord & FlushToZeroGuard::kFlushBits, FlushToZeroGuard::kFlushBits);
    // Only the mode bits are compared, so other bits of the control word may differ after the
    // block.
    EXPECT_EQ(FlushToZeroGuard::read() & FlushToZeroGuard::kModeBits, before & FlushToZeroGuard::kModeBits);
    EXPECT_GT(tiny * half, 0.0f);

    // A caller with a mode of its own gets exactly that mode back.
    ASSERT_EQ(std::fesetround(FE_TOWARDZERO), 0);
    effect->processReplacing(effect, b.inputs, b.outputs, 32);
    // Read before the reset, and asserted after it, so that a failure does not leave the thread
    // rounding toward zero.
    const int rounding = std::fegetround();
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(rounding, FE_TOWARDZERO);
    // Rounding toward zero cannot cause this by itself, since half of FLT_MIN is exact as a
    // subnormal.
    EXPECT_EQ(BlockProbe::product, 0.0f);
}

TEST_F(PluginAbi, TextsAndNumbersIgnoreTheHostsLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) {
        GTEST_SKIP() << "no decimal-comma locale available here";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    // Confirms that the locale really writes a decimal comma; otherwise the checks below would
    // pass without testing anything.
    const bool commaLocale = std::string(probe) == "2,5";

    // A parser that followed the locale would stop at the point and read 12, and the display would
    // then not show +12.5 dB.
    const bool parsed = dispatch(effect, effString2Parameter, 23, 0, const_cast<char*>("12.5")) == 1;
    const std::string gain = textOf(effect, effGetParamDisplay, 23);
    const std::string frequency = textOf(effect, effGetParamDisplay, 28);
    const std::string curve = textOf(effect, effGetParamDisplay, 36);
    // The locale belongs to the whole process, so it is restored before the first assertion that
    // could leave the test.
    std::setlocale(LC_ALL, saved.c_str());

    ASSERT_TRUE(commaLocale);
    EXPECT_TRUE(parsed);
    EXPECT_EQ(gain, "+12.5 dB");
    EXPECT_EQ(frequency, "3.30 kHz");
    EXPECT_EQ(curve, "-70.0 dB");
}
