// lumora-host render: a file or a test signal through the plug-in.
#include <algorithm>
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

// Checks the file names, opens the source, loads and sets up the plug-in, streams the audio
// through it block by block and then reports. The order matters at the end: the output is closed
// and the report written before the errors about samples that are not finite are thrown, so a
// failed render still leaves both to look at.
void renderCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = withAudioOptions(settingOptions());
    accepted.options.insert(accepted.options.end(), {"output", "format"});
    accepted.flags.push_back("no-dither");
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
    const bool formatGiven = args.has("format");
    // Float applies to test signals; for an input file without --format it is replaced by the
    // file's own format once the file is open.
    SampleFormat format = parseSampleFormat(args.value("format", "float"));
    const std::string statePath = args.value("save-state");
    // What render writes is never what it reads: the same file (through any
    // link) would be read while it is being replaced.
    for (const auto& [written, what] : {std::pair{output, "output"}, std::pair{statePath, "--save-state file"}}) {
        if (written.empty()) continue;
        if (!input.empty() && sameFile(written, input)) {
            throw UsageError("the " + std::string(what) + " " + written + " is the input file " + input +
                             "; write to another file");
        }
        if (sameFile(written, positional[0])) {
            throw UsageError("the " + std::string(what) + " " + written + " is the plug-in library");
        }
    }
    // Equal names are caught by the text alone; sameFile is for two different names of one file.
    if (!output.empty() && !statePath.empty() && (output == statePath || sameFile(output, statePath))) {
        throw UsageError("the output and the --save-state file are the same file");
    }
    // Both paths are checked before the source is opened and the plug-in loaded, so a refusal does
    // not cost a whole render.
    if (!output.empty()) checkOutputPath(output, force);
    if (!statePath.empty()) checkOutputPath(statePath, force);
    const int block = static_cast<int>(args.integer("block", 512, 1, 65536));

    auto source = openSource(args, input, "", 0.0);
    const AudioReader* file = source->file();
    if (file != nullptr && !formatGiven) format = file->sampleFormat();
    // A short file is rendered as far as it goes, with this warning. A header that promises 96000
    // frames at 48000 Hz over 72000 held gives 2.000 s and 1.500 s.
    if (file != nullptr && file->promisedFrames() > file->frames()) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "warning: %s is truncated: its header promises %lld frames (%.3f s), it holds %lld (%.3f s)",
                      input.c_str(), static_cast<long long>(file->promisedFrames()),
                      static_cast<double>(file->promisedFrames()) / file->sampleRate(),
                      static_cast<long long>(file->frames()), static_cast<double>(file->frames()) / file->sampleRate());
        log << line << "\n";
    }
    PluginHost plugin(positional[0]);
    // The rate comes from the source, which is why it is opened first. Rate, block size and
    // settings are all in place before resume, so the first block already runs with them.
    plugin.configure(source->sampleRate(), block);
    applySettings(plugin, args, log);
    if (const std::string note = analogModeNote(plugin, source->sampleRate(), AnalogUse::IfSelected); !note.empty()) {
        log << note << "\n";
    }
    BlockProcessor processor(plugin, block);
    const int channels = processor.outputChannels();
    std::unique_ptr<AudioWriter> writer;
    // The writer needs the processor's channel count and so comes after the plug-in is loaded.
    // Without an output name it stays null, and the render only measures.
    if (!output.empty()) {
        writer = std::make_unique<AudioWriter>(output, source->sampleRate(), channels, format, force,
                                               args.flag("no-dither") ? Dither::Off : Dither::Tpdf, &out);
    }
    // With the audio on standard output, the report goes with the notes.
    std::ostream& report = output == "-" ? log : out;

    LevelMeter inputLevels(2), outputLevels(channels);
    // The clock runs from before resume until after suspend, so the reported time includes
    // reading, metering and writing the blocks, but not closing the file.
    const auto started = std::chrono::steady_clock::now();
    plugin.resume();
    // The job uses the meters, the writer and the source by reference, and they are read again
    // right after this call, which therefore has to return only when the job is done.
    runOnAudioThread([&] {
        std::vector<float> left(static_cast<std::size_t>(block)), right(left.size());
        // Only long jobs get a progress bar; short ones would just flicker.
        ProgressBar progress("rendering", source->frames(),
                             !args.flag("quiet") && source->frames() > static_cast<std::int64_t>(source->sampleRate() * 20));
        // A block may come back shorter than asked, so the calls below take n, not block: 1000
        // frames in blocks of 512 pass as 512 and 488, and the read after them ends the loop.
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
    if (writer) writer->close();
    // Saved after the audio has run, so the file holds the state the plug-in ended with, not the
    // one it started from.
    saveState(plugin, args);

    // Counted from the frames that were metered, not from what the source announced. 60 s of audio
    // rendered in 1.5 s is shown as 40.0 times real time.
    const double audioSeconds = static_cast<double>(inputLevels.frames()) / source->sampleRate();
    char line[320];
    std::snprintf(line, sizeof line, "%.0f Hz, %lld frames (%.3f s), blocks of %d", source->sampleRate(),
                  static_cast<long long>(inputLevels.frames()), audioSeconds, block);
    report << "input:  " << source->describe() << ", " << line << "\n";
    report << "in:     " << inputLevels.summary();
    if (inputLevels.nonFinite() > 0) report << " (" << inputLevels.nonFinite() << " samples not finite)";
    report << "\n";
    report << "out:    " << outputLevels.summary() << "\n";
    std::snprintf(line, sizeof line, "%.3f s, %.1f times real time", seconds,
                  seconds > 0.0 ? audioSeconds / seconds : 0.0);
    report << "time:   " << line << "\n";
    if (writer) {
        std::string how = sampleFormatName(format);
        if (file != nullptr && !formatGiven) how += ", the input's";
        if (AudioWriter::ditherBits(format)) how += writer->dithered() ? ", TPDF dither" : ", no dither";
        report << "written: " << (output == "-" ? std::string("standard output") : output) << " (" << how << ")\n";
    }
    if (!statePath.empty()) report << "state:  " << statePath << "\n";

    // A frame has one sample per channel: 1000 frames in two channels are 2000 samples, and only
    // if all 2000 are not finite is this an error; fewer give the warning below. An empty input
    // has none and passes.
    const std::int64_t inputSamples = inputLevels.frames() * inputLevels.channels();
    if (inputSamples > 0 && inputLevels.nonFinite() == inputSamples) {
        throw ToolError("the input holds only samples that are not finite numbers (" +
                        std::to_string(inputSamples) + "): there is nothing to render");
    }
    if (inputLevels.nonFinite() > 0) {
        log << "warning: the input has " << inputLevels.nonFinite()
            << " samples that are not finite numbers (first at frame " << inputLevels.firstNonFiniteFrame()
            << ", channel " << inputLevels.firstNonFiniteChannel() + 1 << ")\n";
    }
    if (writer && writer->overFullScale() > 0) {
        // Starts far below full scale so that a channel's own peak replaces it; the loudest
        // channel is the one reported.
        double peak = -1000.0;
        for (int c = 0; c < outputLevels.channels(); ++c) peak = std::max(peak, outputLevels.peakDb(c));
        std::snprintf(line, sizeof line, "%lld of %lld samples", static_cast<long long>(writer->overFullScale()),
                      static_cast<long long>(writer->samples()));
        char peakText[48];
        std::snprintf(peakText, sizeof peakText, "%+.2f dBFS", peak);
        if (format == SampleFormat::Float32) {
            log << "warning: " << line << " are over full scale (output peak " << peakText
                << "): the float file keeps them; they clip wherever it becomes fixed point\n";
        } else {
            log << "warning: " << line << " clipped at the " << sampleFormatName(format) << " file's full scale (output peak "
                << peakText << "): lower the gain, or write --format float\n";
        }
    }
    // Comes last so that the warnings above are still logged. The command then fails although the
    // output file has been written.
    if (outputLevels.nonFinite() > 0) {
        throw ToolError("the output has " + std::to_string(outputLevels.nonFinite()) +
                        " samples that are not finite numbers (first at frame " +
                        std::to_string(outputLevels.firstNonFiniteFrame()) + ", channel " +
                        std::to_string(outputLevels.firstNonFiniteChannel() + 1) + ")");
    }
}

}  // namespace lumora
