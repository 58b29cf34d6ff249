/*
 * Turns parsed command-line options into a plug-in that is set up and a stream of audio to feed
 * it. applySettings loads a saved state first and then makes the single assignments on top of it,
 * while saveState writes the plug-in's state chunk back out. openSource hides behind one interface
 * whether the frames come from a file or a generator; callers pull blocks until read returns fewer
 * frames than asked. Bad input is reported by throwing, so settings made before the failing one
 * remain in the plug-in.
 */
#include "Session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "Errors.h"
#include "OutputFiles.h"
#include "ParameterValues.h"

namespace lumora {

namespace {

class FileSource final : public Source {
public:
    explicit FileSource(const std::string& path) : reader_(path), path_(path) {}
    int read(float* left, float* right, int frames) override { return reader_.read(left, right, frames); }
    std::int64_t frames() const override { return reader_.frames(); }
    double sampleRate() const override { return reader_.sampleRate(); }
    std::string describe() const override {
        return path_ + (reader_.channels() == 1 ? " (mono, played on both channels)" : " (stereo)");
    }
    const AudioReader* file() const override { return &reader_; }

private:
    AudioReader reader_;
    std::string path_;
};

// Plays a mono generator on both channels and ends it after a fixed number of frames, which the
// generator does not do by itself.
class GeneratedSource final : public Source {
public:
    GeneratedSource(const std::string& signal, double sampleRate, double levelDb, std::int64_t frames,
                    std::uint32_t seed)
        : generator_(makeSignal(signal, sampleRate, levelDb, frames, seed)),
          signal_(signal),
          sampleRate_(sampleRate),
          frames_(frames) {}
    // Returns what is left when that is less than a block: 1000 frames read in blocks of 512 come
    // as 512, 488 and then 0 on every further call.
    int read(float* left, float* right, int frames) override {
        const int n = static_cast<int>(std::min<std::int64_t>(frames, frames_ - done_));
        generator_->generate(left, n);
        std::copy(left, left + n, right);
        done_ += n;
        return n;
    }
    std::int64_t frames() const override { return frames_; }
    double sampleRate() const override { return sampleRate_; }
    std::string describe() const override { return "generated " + signal_; }

private:
    std::unique_ptr<SignalGenerator> generator_;
    std::string signal_;
    double sampleRate_;
    std::int64_t frames_;
    std::int64_t done_ = 0;
};

}  // namespace

// The lists are flags, single-valued options and repeatable options, in the order of OptionTable's
// members. curveSetups copies options by walking this table, so an option added here reaches each
// curve as well.
OptionTable settingOptions() {
    return OptionTable{{"force"}, {"load-state"}, {"set", "set-normalized"}};
}

OptionTable withAudioOptions(OptionTable accepted) {
    for (const char* option : {"rate", "block", "signal", "duration", "level", "seed", "save-state"}) {
        accepted.options.push_back(option);
    }
    accepted.flags.push_back("quiet");
    return accepted;
}

std::vector<std::string> applySettings(PluginHost& plugin, const Arguments& args, std::ostream& log) {
    std::vector<std::string> applied;
    if (args.has("load-state")) {
        const std::string path = args.value("load-state");
        // The plug-in announces through this flag that it stores its state as a chunk; without it
        // there is nothing to hand the file to.
        if ((plugin.effect().flags & effFlagsProgramChunks) == 0) {
            throw ToolError(plugin.path() + " keeps no state chunk, so --load-state cannot be used");
        }
        const auto bytes = readBinaryFile(path);
        if (bytes.empty()) throw ToolError("cannot load state from " + path + ": the file is empty");
        if (!plugin.setChunk(bytes)) throw ToolError(plugin.path() + " rejected the state in " + path);
        log << "state loaded from " << path << " (" << bytes.size() << " bytes)\n";
        applied.push_back("state " + path);
    }
    std::vector<AppliedSetting> echoes;
    // Order matters when one parameter is set twice: the later assignment wins.
    for (const auto& [option, setting] : args.sequence()) {
        if (option == "set") {
            const auto [name, text] = splitAssignment(setting, "--set");
            const int index = findParameterReference(plugin, name);
            std::string result;
            try {
                result = setParameterFromText(plugin, index, text);
            } catch (const UsageError& e) {
                throw UsageError("--set \"" + setting + "\": " + e.what());
            } catch (const ToolError& e) {
                throw ToolError("--set \"" + setting + "\": " + e.what());
            }
            const std::string shownName = plugin.paramName(index);
            log << shownName << " = " << result << "\n";
            applied.push_back(shownName + " " + result);
            echoes.push_back({index, result});
        } else if (option == "set-normalized") {
            const auto [indexText, valueText] = splitAssignment(setting, "--set-normalized");
            // Checked first because the index range below would otherwise run from 0 to -1.
            if (plugin.numParams() == 0) throw UsageError(plugin.path() + " has no parameters");
            const auto index =
                parseInteger(indexText, "the parameter index of --set-normalized", 0, plugin.numParams() - 1);
            const double value = parseNumberInRange(valueText, "a normalized value", 0.0, 1.0);
            plugin.setParameter(static_cast<int>(index), static_cast<float>(value));
            const std::string name = plugin.paramName(static_cast<int>(index));
            // The echo is read back from the plug-in, so it shows the value in the parameter's own
            // terms, not the number that was typed.
            const std::string result = shownValue(plugin, static_cast<int>(index));
            log << name << " = " << result << "\n";
            applied.push_back(name + " " + result);
            echoes.push_back({static_cast<int>(index), result});
        }
    }
    // Comes after all assignments, so the notes can take the whole set into account. They go to
    // the log only, not into the returned captions.
    for (const std::string& note : settingNotes(plugin, echoes)) log << note << "\n";
    return applied;
}

void saveState(PluginHost& plugin, const Arguments& args) {
    if (!args.has("save-state")) return;
    const auto bytes = plugin.getChunk();
    // An empty chunk is an error here, matching applySettings, which refuses to load an empty
    // file.
    if (bytes.empty()) throw ToolError(plugin.path() + " returned no state chunk");
    writeBinaryFile(args.value("save-state"), bytes, args.flag("force"));
}

std::unique_ptr<Source> openSource(const Arguments& args, const std::string& input, const std::string& defaultSignal,
                                   double defaultDuration) {
    if (!input.empty()) {
        // These options would have no effect on a file, so they are refused instead of being
        // silently ignored.
        for (const char* generatorOption : {"signal", "rate", "level", "seed"}) {
            if (args.has(generatorOption)) {
                throw UsageError(std::string("--") + generatorOption + " applies to generated signals, not to " +
                                 input);
            }
        }
        return std::make_unique<FileSource>(input);
    }
    const double rate = args.number("rate", 48000.0, 8000.0, 384000.0);
    const double duration = args.number("duration", defaultDuration, 0.001, 3600.0);
    const double level = args.number("level", -18.0, -120.0, 0.0);
    const auto seed = static_cast<std::uint32_t>(args.integer("seed", 1, 0, 4294967295LL));
    // Rounded to whole frames: 8 s at 48 kHz gives 384000.
    const auto frames = static_cast<std::int64_t>(std::llround(duration * rate));
    return std::make_unique<GeneratedSource>(args.value("signal", defaultSignal), rate, level,
                                             std::max<std::int64_t>(frames, 1), seed);
}

// A total of at least 1 keeps the division in update from failing on an empty job.
ProgressBar::ProgressBar(const std::string& label, std::int64_t total, bool enabled)
    : label_(label), total_(std::max<std::int64_t>(total, 1)), enabled_(enabled && ::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    // Blanks the line only if one was drawn. The bar takes 38 characters beyond the label, so 40
    // spaces cover it.
    if (enabled_ && shown_ >= 0) std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + 40, "");
}

void ProgressBar::update(std::int64_t done) {
    if (!enabled_) return;
    const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total_));
    // Redraws only when the whole percentage changes, so update can be called for each block at
    // little cost.
    if (percent == shown_) return;
    shown_ = percent;
    // At 50 percent, 15 of the 30 cells are filled; the precision in the format cuts the string of
    // hashes and the field width pads the rest.
    const int filled = percent * 30 / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled, "##############################",
                 30 - filled, "", percent);
    std::fflush(stderr);
}

}  // namespace lumora
