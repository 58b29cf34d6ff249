// WAV (and whatever else libsndfile reads) in and out, streamed in blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace lumora {

class AudioReader {
public:
    // ToolError "cannot read FILE: reason" when the file cannot be opened as
    // audio; mono and stereo only.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }

    // Reads up to `frames` frames as two channels (mono duplicated); returns
    // the number read, 0 at the end.
    int read(float* left, float* right, int frames);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    double sampleRate_ = 0.0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    std::vector<float> interleaved_;
};

enum class SampleFormat { Float32, Pcm16, Pcm24 };

// "float", "16" or "24"; UsageError otherwise.
SampleFormat parseSampleFormat(const std::string& text);

class AudioWriter {
public:
    // A WAV file; refuses to replace an existing file unless `force`.
    AudioWriter(const std::string& path, double sampleRate, int channels, SampleFormat format, bool force);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* const* channels, int frames);
    void close();

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    int channels_;
    std::vector<float> interleaved_;
};

}  // namespace lumora
