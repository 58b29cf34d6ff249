// What the audio subcommands share: the options every one takes, setting
// parameters and state the way a user would in a host, and audio sources.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "AudioFile.h"
#include "Cli.h"
#include "PluginHost.h"
#include "Signals.h"

namespace lumora {

// Options of every subcommand that loads a plug-in and sets it up.
OptionTable settingOptions();
// Adds the options of the audio subcommands (rate, block, signal, ...).
OptionTable withAudioOptions(OptionTable accepted);

// Applies --load-state, then every --set and --set-normalized in the order
// given, echoing each result ("Low Gain = +6.0 dB") to `log`; returns those
// results ("Low Gain +6.0 dB"), for plot captions.
std::vector<std::string> applySettings(PluginHost& plugin, const Arguments& args, std::ostream& log);
// Writes the chunk to --save-state, if given.
void saveState(PluginHost& plugin, const Arguments& args);

// Audio to feed the plug-in: a file or a generated signal, as two channels.
class Source {
public:
    virtual ~Source() = default;
    virtual int read(float* left, float* right, int frames) = 0;
    virtual std::int64_t frames() const = 0;
    virtual double sampleRate() const = 0;
    virtual std::string describe() const = 0;
    // The file behind it, or nullptr for a generated signal.
    virtual const AudioReader* file() const { return nullptr; }
};

// The positional INPUT file if there is one, else --signal (default
// `defaultSignal`) for --duration seconds at --rate.
std::unique_ptr<Source> openSource(const Arguments& args, const std::string& input, const std::string& defaultSignal,
                                   double defaultDuration);

// Shows "[#####     ]  50%" on stderr while a long job runs, if stderr is a
// terminal; silent otherwise.
class ProgressBar {
public:
    ProgressBar(const std::string& label, std::int64_t total, bool enabled);
    ~ProgressBar();
    void update(std::int64_t done);

private:
    std::string label_;
    std::int64_t total_;
    bool enabled_;
    int shown_ = -1;
};

}  // namespace lumora
