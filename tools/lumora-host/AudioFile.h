// WAV (and whatever else libsndfile reads) in and out, streamed in blocks.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace lumora {

enum class SampleFormat { Float32, Pcm16, Pcm24, Pcm32 };

// "float", "16", "24" or "32"; UsageError otherwise.
SampleFormat parseSampleFormat(const std::string& text);
// "16-bit PCM", "32-bit float", ...
std::string sampleFormatName(SampleFormat format);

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
    // The frames the file holds (libsndfile counts what is there).
    std::int64_t frames() const { return frames_; }
    // The frames a WAV header promises; frames() for other files.
    std::int64_t promisedFrames() const { return promisedFrames_; }
    // The written format nearest the file's own: 8-bit and 16-bit files as
    // 16-bit, double as float, compressed ones (FLAC, ...) by their bit depth.
    SampleFormat sampleFormat() const { return format_; }

    // Reads up to `frames` frames as two channels (mono duplicated); returns
    // the number read, 0 at the end.
    int read(float* left, float* right, int frames);

private:
    std::string path_;
    SNDFILE* file_ = nullptr;
    double sampleRate_ = 0.0;
    int channels_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t promisedFrames_ = 0;
    SampleFormat format_ = SampleFormat::Float32;
    std::vector<float> interleaved_;
};

enum class Dither { Tpdf, Off };

class AudioWriter {
public:
    // A WAV file, written to a temporary file beside it and renamed over it
    // when closed, so neither an existing file nor the input is touched
    // before the end; refuses to replace an existing file unless `force`.
    // The path "-" writes to `pipe` (standard output): the WAV is held in
    // memory and written out whole at the end, as its header needs sizes.
    // Integer formats are quantized here: TPDF dither of one step each way
    // (16 and 24 bits; 32-bit PCM is finer than float already), rounding, and
    // clipping that is counted.
    AudioWriter(const std::string& path, double sampleRate, int channels, SampleFormat format, bool force,
                Dither dither = Dither::Tpdf, std::ostream* pipe = nullptr);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    void write(const float* const* channels, int frames);
    void close();

    // Samples that were outside the format's range: clipped in an integer
    // file, kept in a float one (they clip wherever it becomes fixed point).
    std::int64_t overFullScale() const { return over_; }
    std::int64_t samples() const { return samples_; }
    bool dithered() const { return dither_ == Dither::Tpdf && ditherBits(format_); }
    static bool ditherBits(SampleFormat format) { return format == SampleFormat::Pcm16 || format == SampleFormat::Pcm24; }

    // The in-memory file behind "-" (public for libsndfile's callbacks).
    struct Memory {
        std::vector<unsigned char> bytes;
        std::int64_t position = 0;
    };

private:
    std::string path_;
    std::string temporary_;
    std::ostream* pipe_ = nullptr;
    Memory memory_;
    SNDFILE* file_ = nullptr;
    int channels_;
    SampleFormat format_;
    Dither dither_;
    std::mt19937 noise_{0x5eed};
    std::int64_t over_ = 0;
    std::int64_t samples_ = 0;
    std::vector<float> floats_;
    std::vector<int> ints_;
    std::vector<short> shorts_;
};

}  // namespace lumora
