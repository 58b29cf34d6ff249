// lumora-host render: a file or a test signal through the plug-in.
#include <chrono>
#include <cstdio>

#include "AudioFile.h"
#include "BlockProcessor.h"
#include "Commands.h"
#include "Errors.h"
#include "Levels.h"
#include "ModeAvailability.h"
#include "OutputFiles.h"
#include "Session.h"

namespace lumora {

// Checks the options and output paths before opening the source or loading the plug-in, so a
// refused path costs no render. Audio then passes block by block from the source through the input
// meter, processor, output meter and optional writer.
void renderCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = withAudioOptions(settingOptions());
    accepted.options.insert(accepted.options.end(), {"output", "format"});
    const Arguments args(argv, accepted);
    const auto& positional = args.positional();
    if (positional.empty() || positional.size() > 2) {
        throw UsageError("render needs a plug-in file and at most one input file");
    }
    const std::string input = positional.size() == 2 ? positional[1] : "";
    if (input.empty() && !args.has("signal")) {
        throw UsageError("render needs an input file or --signal (sine:FREQ, sweep, pink or silence)");
    }
    const bool force = args.flag("force");
    const std::string output = args.value("output");
    const SampleFormat format = parseSampleFormat(args.value("format", "float"));
    if (!output.empty()) checkOutputPath(output, force);
    if (args.has("save-state")) checkOutputPath(args.value("save-state"), force);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));

    // The source comes first because its sample rate, read from the file or the options,
    // configures the plug-in and the writer.
    auto source = openSource(args, input, "", 0.0);
    PluginHost plugin(positional[0]);
    plugin.configure(source->sampleRate(), block);
    applySettings(plugin, args, log);
    if (const std::string note = analogModeNote(plugin, source->sampleRate(), AnalogUse::IfSelected); !note.empty()) {
        log << note << "\n";
    }
    BlockProcessor processor(plugin, block);
    const int channels = processor.outputChannels();
    std::unique_ptr<AudioWriter> writer;
    if (!output.empty()) writer = std::make_unique<AudioWriter>(output, source->sampleRate(), channels, format, force);

    // Sources fill a left and a right buffer even for mono files, so the input meter has two
    // channels; the output count comes from the processor.
    LevelMeter inputLevels(2), outputLevels(channels);
    // The timed span covers reading, metering and writing as well as the plug-in, but not closing
    // the file.
    const auto started = std::chrono::steady_clock::now();
    plugin.resume();
    runOnAudioThread([&] {
        std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
        // Only long jobs get a progress bar; short ones would just flicker.
        ProgressBar progress("rendering", source->frames(),
                             !args.flag("quiet") && source->frames() > static_cast<std::int64_t>(source->sampleRate() * 20));
        // The last block may be short: 48000 frames in blocks of 512 give 93 full blocks and one
        // of 384, then a read of 0 ends the loop.
        for (std::int64_t done = 0;;) {
            const int n = source->read(left.data(), right.data(), block);
            if (n <= 0) break;
            const float* in[] = {left.data(), right.data()};
            inputLevels.add(in, n);
            processor.processBlock(left.data(), right.data(), n);
            outputLevels.add(processor.outputPointers(), n);
            if (writer) writer->write(processor.outputPointers(), n);
            done += n;
            progress.update(done);
        }
    });
    plugin.suspend();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Closed before the state is saved, so an error from saveState leaves the audio file already
    // finished.
    if (writer) writer->close();
    saveState(plugin, args);

    // Uses the frames that went through the input meter, not the length the source announced.
    const double audioSeconds = static_cast<double>(inputLevels.frames()) / source->sampleRate();
    char line[200];
    std::snprintf(line, sizeof line, "%.0f Hz, %lld frames (%.3f s), blocks of %d", source->sampleRate(),
                  static_cast<long long>(inputLevels.frames()), audioSeconds, block);
    out << "input:  " << source->describe() << ", " << line << "\n";
    out << "in:     " << inputLevels.summary() << "\n";
    out << "out:    " << outputLevels.summary() << "\n";
    // Ten seconds of audio rendered in 0.5 s reads as 20.0 times real time; a zero elapsed time
    // prints 0.0 instead of dividing.
    std::snprintf(line, sizeof line, "%.3f s, %.1f times real time", seconds,
                  seconds > 0.0 ? audioSeconds / seconds : 0.0);
    out << "time:   " << line << "\n";
    if (writer) out << "written: " << output << "\n";
    if (args.has("save-state")) out << "state:  " << args.value("save-state") << "\n";
    // Comes last so that the files and the level report are there to look at when the command
    // fails. Channels count from zero inside and from one in the message.
    if (outputLevels.nonFinite() > 0) {
        throw ToolError("the output has " + std::to_string(outputLevels.nonFinite()) +
                        " samples that are not finite numbers (first at frame " +
                        std::to_string(outputLevels.firstNonFiniteFrame()) + ", channel " +
                        std::to_string(outputLevels.firstNonFiniteChannel() + 1) + ")");
    }
}

}  // namespace lumora
