#include <exception>
#include <new>

#include "Commands.h"
#include "Errors.h"

namespace lumora {

namespace {

constexpr const char* kUsage = R"(usage: lumora-host COMMAND PLUGIN.so [options]

Loads a VST 2.4 plug-in library as a host does and drives it from the command line.

commands:
  info PLUGIN                     identity, flags, pins, capabilities, parameter table
  render PLUGIN [INPUT] [-o OUT.wav]
                                  INPUT (a WAV file) or --signal through the plug-in;
                                  reports peak and RMS in and out
  response PLUGIN [--plot F.svg] [--table F.csv]
                                  magnitude response in the current settings
  analyser PLUGIN [INPUT] [--plot F.svg] [--table F.csv]
                                  the published analyser curve, as a host display shows it

settings (every command):
  --set NAME=TEXT                 set a parameter from text, e.g. --set "Low Gain=6"
  --set-normalized INDEX=V        set parameter INDEX to V (0..1)
  --load-state FILE               restore a saved state chunk first
  --force                         replace output files that exist

audio (render, analyser; response takes --rate, --block, --level):
  --signal sine:FREQ|sweep|sweep:FROM:TO|pink|silence
  --duration SECONDS  --rate HZ (48000)  --level DBFS (-18; RMS for pink)
  --block FRAMES (512)  --seed N  --save-state FILE  --quiet
render:   --format float|16|24 (float)
response: --method steps|sweep (steps)  --points N  --from HZ  --to HZ  --title TEXT
analyser: default signal pink noise for 5 s; --title TEXT

Exit status: 0 done, 1 failed, 2 bad command line.
)";

}  // namespace

int runTool(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    const Args rest(args.begin() + 1, args.end());
    try {
        if (command == "info") {
            infoCommand(rest, out, err);
        } else if (command == "render") {
            renderCommand(rest, out, err);
        } else if (command == "response") {
            responseCommand(rest, out, err);
        } else if (command == "analyser" || command == "analyzer") {
            analyserCommand(rest, out, err);
        } else {
            throw UsageError("unknown command '" + command + "' (info, render, response, analyser; try --help)");
        }
    } catch (const UsageError& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 2;
    } catch (const ToolError& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "lumora-host: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace lumora
