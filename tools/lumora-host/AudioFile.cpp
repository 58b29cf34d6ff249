/*
 * Moves audio between files and float buffers through libsndfile, a block at a time. The reader
 * hands out two channels whatever the file holds, while the writer takes one pointer per channel;
 * each keeps a scratch buffer for the interleaved layout libsndfile uses. Failures end in
 * ToolError, an unknown format name in UsageError. A writer's closing errors are reported by
 * close(), not by the destructor.
 */
#include "AudioFile.h"

#include <sndfile.h>

#include "Errors.h"
#include "OutputFiles.h"

namespace lumora {

AudioReader::AudioReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    // With no handle to ask, the null argument makes libsndfile describe the failed open itself.
    if (file_ == nullptr) throw ToolError("cannot read " + path + ": " + sf_strerror(nullptr));
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    // The destructor does not run for a constructor that throws, so this check and the next close
    // the handle themselves before throwing.
    if (channels_ < 1 || channels_ > 2) {
        sf_close(file_);
        file_ = nullptr;
        throw ToolError(path + " has " + std::to_string(channels_) +
                        " channels; only mono and stereo files can be rendered");
    }
    if (sampleRate_ < 1000.0 || sampleRate_ > 768000.0) {
        sf_close(file_);
        file_ = nullptr;
        throw ToolError(path + " has an unusable sample rate of " + std::to_string(info.samplerate) + " Hz");
    }
}

AudioReader::~AudioReader() {
    if (file_ != nullptr) sf_close(file_);
}

// Both buffers need room for the full request. Near the end fewer frames may arrive, and samples
// past the returned count are left as they were.
int AudioReader::read(float* left, float* right, int frames) {
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), frames);
    if (got < 0) throw ToolError("cannot read " + path_ + ": " + sf_strerror(file_));
    for (sf_count_t i = 0; i < got; ++i) {
        // Frame 3 of a stereo file sits at positions 6 and 7; in a mono file it is position 3,
        // which goes to both sides.
        const auto at = static_cast<std::size_t>(i * channels_);
        left[i] = interleaved_[at];
        right[i] = channels_ == 2 ? interleaved_[at + 1] : interleaved_[at];
    }
    return static_cast<int>(got);
}

SampleFormat parseSampleFormat(const std::string& text) {
    if (text == "float") return SampleFormat::Float32;
    if (text == "16") return SampleFormat::Pcm16;
    if (text == "24") return SampleFormat::Pcm24;
    throw UsageError("unknown sample format '" + text + "' (float, 16 or 24)");
}

AudioWriter::AudioWriter(const std::string& path, double sampleRate, int channels, SampleFormat format,
                         bool force)
    : path_(path), channels_(channels) {
    // This has to come before sf_open, because opening for writing truncates a file that is
    // already there.
    checkOutputPath(path, force);
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::Float32 ? SF_FORMAT_FLOAT
                                   : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                   : SF_FORMAT_PCM_16);
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file_ == nullptr) throw ToolError("cannot write " + path + ": " + sf_strerror(nullptr));
    if (format != SampleFormat::Float32) {
        // Integer files clip instead of wrapping around.
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    }
}

AudioWriter::~AudioWriter() {
    if (file_ != nullptr) sf_close(file_);
}

void AudioWriter::write(const float* const* channels, int frames) {
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c) {
            // In a stereo file, channel 1 of frame 2 lands at 2 * 2 + 1 = 5.
            interleaved_[static_cast<std::size_t>(i * channels_ + c)] = channels[c][i];
        }
    }
    // A short count is treated as a failure too, not only an error code.
    if (sf_writef_float(file_, interleaved_.data(), frames) != frames) {
        throw ToolError("cannot write " + path_ + ": " + sf_strerror(file_));
    }
}

void AudioWriter::close() {
    if (file_ == nullptr) return;
    const int status = sf_close(file_);
    // Cleared before the status is judged, so that neither a second call nor the destructor closes
    // the handle again, even when the next line throws.
    file_ = nullptr;
    if (status != 0) throw ToolError("cannot write " + path_ + ": " + sf_error_number(status));
}

}  // namespace lumora
