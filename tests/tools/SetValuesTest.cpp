// --set on the built plug-in: each typed text and the plain value the
// plug-in then holds (read from its state chunk), or the exit status and the
// message; and the notes said after the settings.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "ChunkFormat.h"
#include "OutputFiles.h"
#include "ToolTestSupport.h"

namespace lumora::test {
namespace {

// A macro from the build, holding the path of the real plug-in rather than the fixture.
const std::string kPlugin = VELTRA_PLUGIN_PATH;

// Runs a very short silent render whose purpose is the stderr text and the saved state. The state
// goes to state.bin in the given folder, where plainValue finds it; --force lets one folder serve
// many runs, each replacing the state of the one before.
RunResult renderWith(const ScratchDir& dir, const std::vector<std::string>& settings,
                     const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"render", kPlugin, "--signal", "silence", "--duration", "0.001",
                                     "--save-state", dir.file("state.bin"), "--force"};
    args.insert(args.end(), extra.begin(), extra.end());
    // The order of the settings is kept, and it matters: an Analog gain in dB is looked up with
    // the frequency in force at that moment.
    for (const auto& s : settings) args.insert(args.end(), {"--set", s});
    return runHost(args);
}

// Reads the state left by the latest successful renderWith, so check the exit status first or an
// older file may answer. An unreadable chunk and an unknown id both give an empty result.
std::optional<float> plainValue(const ScratchDir& dir, const std::string& id) {
    const auto chunk = parseChunk(readBinaryFile(dir.file("state.bin")));
    if (!chunk) return std::nullopt;
    for (const auto& record : chunk->records) {
        if (record.id == id) return record.plain;
    }
    return std::nullopt;
}

TEST(SetValues, TypedAsShownGivesThatValue) {
    struct Case {
        const char* typed;
        const char* echo;  // the line on stderr
        const char* id;
        // For a choice this is the position in its list, counted from 0: '60 Hz' is the sixth Low
        // Cut entry, so 5. Switches hold 0 or 1.
        double plain;      // what the plug-in holds
        // Zero for switches and choices, which must match exactly; frequencies and gains get a
        // little room for float rounding.
        double tolerance;
    };
    // A parameter may be given by name, by id as in "d_ls_gain=3", or by index as in "23=-2"; the
    // echo gives its name in all three cases.
    const Case cases[] = {
        {"High Freq=12.0 kHz", "High Freq = 12.0 kHz", "d_hs_freq", 12000, 0.5},
        {"High Freq=12k", "High Freq = 12.0 kHz", "d_hs_freq", 12000, 0.5},
        {"High Freq=12000", "High Freq = 12.0 kHz", "d_hs_freq", 12000, 0.5},
        {"Hi-Mid Freq=3.30 kHz", "Hi-Mid Freq = 3.30 kHz", "d_hm_freq", 3300, 0.5},
        {"Low Freq=120 HZ", "Low Freq = 120 Hz", "d_ls_freq", 120, 0.01},
        {"Low Freq=18 Hz", "Low Freq = 18 Hz", "d_ls_freq", 18, 0.01},
        {"Low Gain=-3.5", "Low Gain = -3.5 dB", "d_ls_gain", -3.5, 1e-5},
        {"Low Gain=+16.0 dB", "Low Gain = +16.0 dB", "d_ls_gain", 16, 1e-5},
        {"d_ls_gain=3", "Low Gain = +3.0 dB", "d_ls_gain", 3, 1e-5},
        {"23=-2", "Low Gain = -2.0 dB", "d_ls_gain", -2, 1e-5},
        {"Low Cut In=On", "Low Cut In = On", "d_lc_in", 1, 0},
        {"Low Cut In=1", "Low Cut In = On", "d_lc_in", 1, 0},
        {"Power=OFF", "Power = Off", "power", 0, 0},
        {"EQ Mode=digital", "EQ Mode = Digital", "mode", 1, 0},
        {"Acq Time=infinite", "Acq Time = Infinite", "acqtime", 1, 0},
        {"Low Cut=60", "Low Cut = 60 Hz", "d_lc", 5, 0},
        {"Low Cut=0.06 kHz", "Low Cut = 60 Hz", "d_lc", 5, 0},
        {"HF Freq=10k", "HF Freq = 10 kHz", "a_hf_freq", 3, 0},
        {"LMF Freq=1 kHz", "LMF Freq = 1.0 kHz", "a_lm_freq", 8, 0},
        // Analog gains: a knob position, or dB found through the display.
        // LF at 100 Hz is calibrated +4.49 dB at knob 4 and +5.81 dB at 5:
        // +5.8 dB lies at 4 + 1.31 / 1.32 = 4.99.
        {"LF Gain=knob 5", "LF Gain = +5.8 dB (knob 5)", "a_lf_gain", 5, 1e-5},
        {"LF Gain=+5.8 dB", "LF Gain = +5.8 dB (knob 4.99)", "a_lf_gain", 4.99, 1e-5},
        {"LF Gain=+5.8 dB (knob 4.99)", "LF Gain = +5.8 dB (knob 4.99)", "a_lf_gain", 4.99, 1e-5},
        {"LF Gain=+18 dB", "LF Gain = +18.0 dB (knob 10)", "a_lf_gain", 10, 1e-5},
        // -2.7 dB lies between knob -2 (-2.15) and -3 (-3.28): -2 - 0.55 / 1.13.
        {"LF Gain=-2.7 dB", "LF Gain = -2.7 dB (knob -2.49)", "a_lf_gain", -2.49, 1e-5},
        // HMF's cut curve: -1.17 dB at knob -1, +0.18 at 0; 0 dB at -0.133.
        {"HMF Gain=0 dB", "HMF Gain = 0.0 dB (knob -0.13)", "a_hm_gain", -0.13, 1e-5},
        {"HMF Gain=knob 0", "HMF Gain = +0.2 dB (knob 0)", "a_hm_gain", 0, 1e-5},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        // The mode comes first so that its echo takes the first line. The tested echo then has a
        // newline on both sides, and the search below can insist on a complete line.
        const auto r = renderWith(dir, {"EQ Mode=Digital", c.typed});
        ASSERT_EQ(r.status, 0) << c.typed << "\n" << r.err;
        EXPECT_NE(r.err.find(std::string("\n") + c.echo + "\n"), std::string::npos) << c.typed << "\n" << r.err;
        const auto plain = plainValue(dir, c.id);
        // Stops here if the id was not found, as the next line dereferences the result.
        ASSERT_TRUE(plain) << c.typed;
        EXPECT_NEAR(*plain, c.plain, c.tolerance) << c.typed;
    }
}

// The echo shows the value to the display's last digit (and an Analog
// gain's knob position to 0.01): typed back, it shows itself again, and typed
// back once more, the plug-in holds the very same value.
TEST(SetValues, EachEchoTypedBackGivesTheSameValue) {
    ScratchDir dir;
    // Runs one setting and turns the first stderr line into something that can be typed: "Low Gain
    // = +3.0 dB" becomes "Low Gain=+3.0 dB". A line without " = " comes back unchanged, which
    // makes the comparison fail with the text visible.
    auto echoOf = [&](const std::string& setting) {
        const auto r = renderWith(dir, {setting});
        EXPECT_EQ(r.status, 0) << setting << "\n" << r.err;
        const std::string line = r.err.substr(0, r.err.find('\n'));
        const auto eq = line.find(" = ");
        return eq == std::string::npos ? line : line.substr(0, eq) + "=" + line.substr(eq + 3);
    };
    // Several of these carry more digits than the display shows, such as 1.777 kHz or knob 3.333.
    // The first echo may therefore stand for a slightly different value than the one typed, so the
    // state of the first run is not compared.
    for (const char* typed : {"LF Gain=+7 dB", "HMF Gain=-6 dB", "LMF Gain=+2.41 dB", "HF Gain=knob 3.333",
                              "High Freq=1.777 kHz", "Lo-Mid Gain=-0.04", "LMF Freq=1k", "Low Cut In=1"}) {
        const std::string first = echoOf(typed);
        const std::string second = echoOf(first);
        EXPECT_EQ(second, first) << typed;
        // Must be read before the next echoOf call, which overwrites state.bin. It holds the state
        // from typing the first echo, and the third run has to reproduce it byte for byte.
        const auto held = readBinaryFile(dir.file("state.bin"));
        EXPECT_EQ(echoOf(second), first) << typed;
        EXPECT_EQ(readBinaryFile(dir.file("state.bin")), held) << typed << " -> " << first;
    }
}

TEST(SetValues, RefusedWithTheReasonAndWhatIsTaken) {
    // The second text is a regular expression, so brackets, dots and plus signs meant literally
    // are escaped. Where a message repeats the range already covered by another case, ".*" stands
    // for the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"High Freq=1.2 kHz",
         "out of range; it takes a number in Hz \\(or kHz: '12.0 kHz', '12k'\\), 1\\.50 kHz to 18\\.0 kHz"},
        {"Low Freq=17 Hz", "out of range; .* 18 Hz to 600 Hz"},
        {"Low Gain=99 dB", "out of range; it takes a number in dB, -16\\.0 dB to \\+16\\.0 dB"},
        {"Low Gain=nan", "it is not a finite number; it takes a number in dB, .*"},
        {"Low Gain=-inf dB", "it is not a finite number; .*"},
        {"Low Gain=0x5", "hexadecimal numbers are not read; write the value in decimal; .*"},
        {"Low Gain=6,5", "numbers are written with a decimal point, not a comma \\('6\\.5'\\); .*"},
        {"Low Gain=5 Hz", "'Hz' is not its unit; it takes a number in dB, .*"},
        {"Low Cut=61", "it takes one of '12 Hz', '18 Hz', '24 Hz', '32 Hz', '40 Hz', '60 Hz', '100 Hz' "
                       "\\(any letter case, a number with or without its unit\\)"},
        {"Power=maybe", "it takes one of 'Off', 'On' \\(any letter case; also 0 and 1\\)"},
        {"Low Cut In=2", "it takes one of 'Off', 'On' .*"},
        {"HF Gain=5", "a number alone could be dB or a knob position: write '5 dB' or 'knob 5'; it takes dB as "
                      "shown, -17\\.5 dB to \\+17\\.5 dB with HF Freq at 10 kHz \\(to the nearest knob "
                      "position\\), or a knob position written as 'knob -10' to 'knob 10'"},
        {"LF Gain=99 dB", "out of range; it takes dB as shown, -18\\.0 dB to \\+18\\.0 dB with LF Freq at 100 Hz .*"},
        {"LF Gain=knob 11", "out of range; .*"},
        {"LF Gain=knob five", "a knob position is written 'knob 5' or 'knob -2\\.5'; .*"},
        {"LF Gain=3 Hz", "'Hz' is not its unit; .*"},
        {"Curve A1=-30", "Curve A1 is an output: the plug-in writes it for the host's display, so it cannot be set"},
        {"Page=B", "Page is an output: .*"},
        {"RMS=-10", "RMS is an output: .*"},
        {"lineb=-30", "Line B is an output: .*"},
    };
    ScratchDir dir;
    for (const auto& [typed, message] : cases) {
        const auto r = renderWith(dir, {typed});
        EXPECT_EQ(r.status, 2) << typed << "\n" << r.err;
        // The whole of stderr must match, so a refused setting leaves no echo or note. The typed
        // text goes into the pattern unescaped; a new case containing a plus sign or brackets
        // would need escaping first.
        EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string("lumora-host: --set \"") + typed + "\": " + message +
                                                       "\n")))
            << r.err;
    }
    // A parameter that cannot be found is reported without the --set prefix. Names and ids are
    // case-sensitive, unlike the values of choices: 'eq mode' is refused with a suggestion, while
    // "EQ Mode=digital" is accepted. 'Volume' resembles nothing and gets a general hint instead.
    const std::pair<const char*, const char*> names[] = {
        {"999=1", "there is no parameter 999 \\(indices 0 to 231\\)"},
        {"eq mode=Digital", "unknown parameter 'eq mode' \\(did you mean 'EQ Mode'\\?\\)"},
        {"D_LS_GAIN=3", "unknown parameter 'D_LS_GAIN' \\(did you mean 'd_ls_gain'\\?\\)"},
        {"Volume=3", "unknown parameter 'Volume' \\(a name, id or index as lumora-host info lists them\\)"},
    };
    for (const auto& [typed, message] : names) {
        const auto r = renderWith(dir, {typed});
        EXPECT_EQ(r.status, 2) << typed;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(std::string("lumora-host: ") + message + "\n"))) << r.err;
    }
}

// Covers two kinds of note: settings for the section that is not heard, and a gain whose displayed
// dB was moved by a later setting.
TEST(SetValues, SaysWhenASettingHasNoEffect) {
    struct Case {
        std::vector<std::string> settings;
        std::vector<std::string> extra;
        const char* note;  // nullptr: no note
    };
    // The first two cases show that the mode is judged after all settings, as "EQ Mode=Digital"
    // prevents the note even when it comes last. In the LF Gain pair, +6 dB is turned into knob
    // 5.13 at the frequency then in force; moving to 33 Hz keeps the knob, which now reads +5.3
    // dB. With the frequency set first, nothing shifts and no note appears.
    const Case cases[] = {
        {{"Low Gain=3", "High Freq=8k"}, {},
         "note: Low Gain, High Freq: Digital settings, which have no effect while \"EQ Mode\" is Analog "
         "(--set \"EQ Mode=Digital\" selects them)"},
        {{"Low Gain=3", "EQ Mode=Digital"}, {}, nullptr},
        {{"EQ Mode=Digital", "LF Gain=knob 3", "HP In=On"}, {},
         "note: LF Gain, HP In: Analog settings, which have no effect while \"EQ Mode\" is Digital "
         "(--set \"EQ Mode=Analog\" selects them)"},
        {{"LF Gain=knob 3"}, {"--rate", "96000"},
         "note: LF Gain: Analog settings, which have no effect at 96000 Hz, where the Digital section is heard"},
        {{"LF Gain=+6 dB", "LF Freq=33 Hz"}, {},
         "note: LF Gain now shows +5.3 dB (knob 5.13), changed by a later setting (set a band's frequency "
         "before its gain in dB)"},
        {{"LF Freq=33 Hz", "LF Gain=+6 dB", "Power=On", "Acq Time=1 s"}, {}, nullptr},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const auto r = renderWith(dir, c.settings, c.extra);
        ASSERT_EQ(r.status, 0) << r.err;
        // Looks for any note at all, so the cases marked nullptr fail on an unexpected one of
        // either kind.
        const bool noted = r.err.find("note: ") != std::string::npos;
        if (c.note == nullptr) {
            EXPECT_FALSE(noted) << r.err;
        } else {
            // The leading newline requires the note to start a line of its own, after the echoes
            // of the settings.
            EXPECT_NE(r.err.find(std::string("\n") + c.note + "\n"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
}  // namespace lumora::test
