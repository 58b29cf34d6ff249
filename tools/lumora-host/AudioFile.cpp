/*
 * Decodes audio files into two float channels and writes WAV output, block by block, through
 * libsndfile. A reader checks channel count and sample rate when it is constructed, so read() can
 * rely on one or two channels. A writer is constructed, given any number of write() calls and then
 * closed. Until close(), the samples go to a temporary file or, for "-", to a growing byte buffer,
 * and a writer destroyed unclosed discards them. Integer samples are scaled, dithered and clipped
 * here before libsndfile gets them.
 */
#include "AudioFile.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>

#include "Errors.h"
#include "OutputFiles.h"

namespace lumora {

namespace {

// Shifting bytes makes the result independent of the machine's byte order, and widening each one
// first keeps a top byte of 0x80 or more out of an int's sign bit. The bytes 10 B1 02 00 give
// 0x0002B110, which is 176400.
std::uint32_t littleEndian32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The frames a RIFF WAV header's data chunk promises, or nothing when the
// file is no plain RIFF WAV or says it does not know (a streamed header).
std::optional<std::int64_t> promisedWavFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::uint32_t blockAlign = 0;
    unsigned char chunk[8];
    // A WAV has a handful of chunks; a bound keeps a corrupt one from spinning.
    for (int n = 0; n < 64 && in.read(reinterpret_cast<char*>(chunk), 8); ++n) {
        const std::uint32_t size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!in.read(reinterpret_cast<char*>(fmt), 16)) return std::nullopt;
            // Bytes 12 and 13 hold the block align, the bytes one frame takes over all channels.
            blockAlign = static_cast<std::uint32_t>(fmt[12]) | static_cast<std::uint32_t>(fmt[13]) << 8;
            // RIFF pads chunks to an even length, and 16 bytes are already consumed: a size of 18
            // skips 2 more, a size of 17 skips 1 and the pad byte.
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk that comes before "fmt " leaves blockAlign at 0, which must not reach
            // the division below.
            if (blockAlign == 0 || size == 0xFFFFFFFFu || size == 0) return std::nullopt;
            // A partial last frame is dropped: 1000 bytes at 6 per frame make 166 frames.
            return static_cast<std::int64_t>(size / blockAlign);
        } else {
            // The size is widened before the pad byte is added, since 0xFFFFFFFF + 1 would wrap to
            // 0 in 32 bits.
            in.seekg(static_cast<std::streamoff>(size) + (size & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

// Only the coding counts, not the container, so 24-bit WAV and 24-bit FLAC both give Pcm24.
// Codings without a case, such as double or Vorbis, become Float32.
SampleFormat nearestFormat(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return SampleFormat::Pcm16;
        case SF_FORMAT_PCM_24:
            return SampleFormat::Pcm24;
        case SF_FORMAT_PCM_32:
            return SampleFormat::Pcm32;
        default:
            return SampleFormat::Float32;
    }
}

// libsndfile's callbacks for the in-memory file behind "-".
using Memory = AudioWriter::Memory;
sf_count_t memoryLength(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }
// libsndfile goes back to the header once the sizes are known, so seeking has to work. A target
// before the start is refused and leaves the position alone; one past the end is accepted, and the
// buffer grows only at the next write.
sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m.position : static_cast<sf_count_t>(m.bytes.size());
    if (base + offset < 0) return -1;
    m.position = base + offset;
    return m.position;
}
sf_count_t memoryRead(void* ptr, sf_count_t count, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const auto size = static_cast<sf_count_t>(m.bytes.size());
    // After a seek past the end, size - position is negative; the lower bound turns that into a
    // read of 0 bytes.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.position));
    if (n > 0) std::memcpy(ptr, m.bytes.data() + m.position, static_cast<std::size_t>(n));
    m.position += n;
    return n;
}
sf_count_t memoryWrite(const void* ptr, sf_count_t count, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const auto end = static_cast<std::size_t>(m.position + count);
    // The buffer only grows, so a header rewritten at position 0 leaves the audio behind it
    // intact. A gap left by a seek is filled with zeros.
    if (end > m.bytes.size()) m.bytes.resize(end);
    std::memcpy(m.bytes.data() + m.position, ptr, static_cast<std::size_t>(count));
    m.position += count;
    return count;
}
sf_count_t memoryTell(void* user) { return static_cast<Memory*>(user)->position; }

}  // namespace

SampleFormat parseSampleFormat(const std::string& text) {
    if (text == "float") return SampleFormat::Float32;
    if (text == "16") return SampleFormat::Pcm16;
    if (text == "24") return SampleFormat::Pcm24;
    if (text == "32") return SampleFormat::Pcm32;
    throw UsageError("unknown sample format '" + text + "' (float, 16, 24 or 32)");
}

std::string sampleFormatName(SampleFormat format) {
    switch (format) {
        case SampleFormat::Pcm16: return "16-bit PCM";
        case SampleFormat::Pcm24: return "24-bit PCM";
        case SampleFormat::Pcm32: return "32-bit PCM";
        case SampleFormat::Float32: break;
    }
    return "32-bit float";
}

AudioReader::AudioReader(const std::string& path) : path_(path) {
    SF_INFO info{};
    file_ = sf_open(path.c_str(), SFM_READ, &info);
    if (file_ == nullptr) throw ToolError("cannot read " + path + ": " + sf_strerror(nullptr));
    sampleRate_ = info.samplerate;
    channels_ = info.channels;
    frames_ = info.frames;
    format_ = nearestFormat(info.format);
    promisedFrames_ = frames_;
    // For a WAV that was cut short, the header may promise 480000 frames where frames_ counts
    // 300000; both are kept so that a caller can compare them.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) promisedFrames_ = promisedWavFrames(path).value_or(frames_);
    // The destructor does not run when a constructor throws, so this check and the next close the
    // file themselves.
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

// Both outputs need room for `frames` samples, even for a mono file. The interleaved buffer keeps
// its capacity between calls, so equal blocks do not allocate again.
int AudioReader::read(float* left, float* right, int frames) {
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    const sf_count_t got = sf_readf_float(file_, interleaved_.data(), frames);
    if (got < 0) throw ToolError("cannot read " + path_ + ": " + sf_strerror(file_));
    for (sf_count_t i = 0; i < got; ++i) {
        const auto at = static_cast<std::size_t>(i * channels_);
        left[i] = interleaved_[at];
        right[i] = channels_ == 2 ? interleaved_[at + 1] : interleaved_[at];
    }
    return static_cast<int>(got);
}

AudioWriter::AudioWriter(const std::string& path, double sampleRate, int channels, SampleFormat format, bool force,
                         Dither dither, std::ostream* pipe)
    : path_(path), pipe_(pipe), channels_(channels), format_(format), dither_(dither) {
    // Checked before anything is opened, so a refusal leaves no temporary file behind.
    checkOutputPath(path, force);
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::Float32 ? SF_FORMAT_FLOAT
                                   : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                   : format == SampleFormat::Pcm32 ? SF_FORMAT_PCM_32
                                                                   : SF_FORMAT_PCM_16);
    if (path == "-") {
        if (pipe_ == nullptr) throw ToolError("cannot write - : no standard output");
        static SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
        // libsndfile keeps the address of memory_ until sf_close, so the writer must not move; its
        // deleted copy operations ensure that.
        file_ = sf_open_virtual(&io, SFM_WRITE, &info, &memory_);
        if (file_ == nullptr) throw ToolError(std::string("cannot write standard output: ") + sf_strerror(nullptr));
        return;
    }
    temporary_ = temporaryPathFor(path);
    // mkstemp fills in the name in place, so temporary_ then holds the real path that later steps
    // remove or rename. It creates the file readable by its owner only, hence the mode change
    // after it: a umask of 022 gives 0644.
    const int fd = ::mkstemp(temporary_.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0666 & ~currentUmask());
    // SF_TRUE hands the descriptor to libsndfile, whose sf_close also closes it.
    file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (file_ == nullptr) {
        ::unlink(temporary_.c_str());
        throw ToolError("cannot write " + path + ": " + sf_strerror(nullptr));
    }
}

AudioWriter::~AudioWriter() {
    if (file_ == nullptr) return;
    // Not closed: a failure on the way, so the half-written file goes.
    sf_close(file_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void AudioWriter::write(const float* const* channels, int frames) {
    const auto n = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    // Counts single samples, not frames, in the same unit as over_: 512 stereo frames add 1024.
    samples_ += static_cast<std::int64_t>(n);
    if (format_ == SampleFormat::Float32) {
        floats_.resize(n);
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels_; ++c) {
                const float x = channels[c][i];
                // Exactly full scale is not over. A NaN compares false, so it is not counted and
                // is stored as it is.
                if (std::fabs(x) > 1.0f) ++over_;
                floats_[static_cast<std::size_t>(i * channels_ + c)] = x;
            }
        }
        if (sf_writef_float(file_, floats_.data(), frames) != frames) {
            throw ToolError("cannot write " + path_ + ": " + sf_strerror(file_));
        }
        return;
    }
    const int bits = format_ == SampleFormat::Pcm16 ? 16 : format_ == SampleFormat::Pcm24 ? 24 : 32;
    // For 16 bits the scale is 32768 and the range -32768 to 32767, so an input of +1.0 lands one
    // step above the top.
    const double scale = std::ldexp(1.0, bits - 1);
    const double top = scale - 1.0, bottom = -scale;
    // The generator has a fixed seed and is drawn from in frame order, two values per sample, so
    // the same input gives the same output whatever the block size.
    const bool dither = dithered();
    // Two uniform values in [-0.5, 0.5) summed: triangular over one step each way.
    auto uniform = [this] { return static_cast<double>(noise_() >> 8) * 0x1p-24 - 0.5; };
    ints_.resize(n);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels_; ++c) {
            // NaN becomes silence, because converting it to int below would be undefined.
            const double x = std::isnan(channels[c][i]) ? 0.0 : static_cast<double>(channels[c][i]) * scale;
            // Clipping is the signal's, counted before the dither moves it.
            if (x > top + 0.5 || x < bottom - 0.5) ++over_;
            double q = std::nearbyint(dither ? x + uniform() + uniform() : x);
            // Clamping follows the dither, which can push a sample at the top one step over; it
            // also keeps the conversion to int in range.
            q = std::fmin(std::fmax(q, bottom), top);
            ints_[static_cast<std::size_t>(i * channels_ + c)] = static_cast<int>(q);
        }
    }
    sf_count_t written = 0;
    if (format_ == SampleFormat::Pcm16) {
        shorts_.resize(n);
        for (std::size_t k = 0; k < n; ++k) shorts_[k] = static_cast<short>(ints_[k]);
        written = sf_writef_short(file_, shorts_.data(), frames);
    } else {
        // libsndfile takes the top bits of a 32-bit int for narrower files.
        if (bits < 32) {
            // Only 24-bit samples get here, shifted up by 8: 1 becomes 256. The shift is done
            // unsigned because the values may be negative.
            for (int& v : ints_) v = static_cast<int>(static_cast<unsigned>(v) << (32 - bits));
        }
        written = sf_writef_int(file_, ints_.data(), frames);
    }
    if (written != frames) throw ToolError("cannot write " + path_ + ": " + sf_strerror(file_));
}

void AudioWriter::close() {
    if (file_ == nullptr) return;
    const int status = sf_close(file_);
    // Cleared before the status is looked at, so that neither the destructor nor a second close()
    // touches the freed handle when this throws.
    file_ = nullptr;
    if (status != 0) {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        throw ToolError("cannot write " + path_ + ": " + sf_error_number(status));
    }
    // The header in memory is final only after sf_close, so the bytes go out now. Checking the
    // stream after the flush also catches a failure that buffering had delayed.
    if (path_ == "-") {
        pipe_->write(reinterpret_cast<const char*>(memory_.bytes.data()),
                     static_cast<std::streamsize>(memory_.bytes.size()));
        pipe_->flush();
        if (!*pipe_) throw ToolError("cannot write standard output");
        return;
    }
    // Comes last, so the destination is replaced only by a completely written file.
    replaceWith(temporary_, path_);
}

}  // namespace lumora
