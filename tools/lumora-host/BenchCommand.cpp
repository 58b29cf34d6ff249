// lumora-host bench: how long each block takes on this machine, through a
// script of the equalizer's dearest moments, against the block period.
#include <algorithm>

#include "BenchRun.h"
#include "BlockProcessor.h"
#include "Commands.h"
#include "Errors.h"
#include "ModeAvailability.h"
#include "RealtimeThread.h"
#include "Session.h"

namespace lumora {

// Checks the options before loading the plug-in, then configures it, makes its settings, switches
// it on, times the script on a separate thread and prints the report after switching it off.
void benchCommand(const Args& argv, std::ostream& out, std::ostream& log) {
    OptionTable accepted = settingOptions();
    accepted.options.insert(accepted.options.end(), {"rate", "block", "rounds", "core"});
    accepted.flags.push_back("no-realtime");
    const Arguments args(argv, accepted);
    if (args.positional().size() != 1) throw UsageError("bench needs exactly one plug-in file");
    BenchOptions options;
    options.rate = args.number("rate", 48000.0, 8000.0, 384000.0);
    options.block = static_cast<int>(args.integer("block", 64, 1, 8192));
    options.rounds = static_cast<int>(args.integer("rounds", 4, 1, 1000));
    const bool realtime = !args.flag("no-realtime");
    const auto cores = allowedCores();
    // The default is the last core in the allowed list, or core 0 when the list is empty.
    int core = cores.empty() ? 0 : cores.back();
    if (args.has("core")) {
        if (!realtime) throw UsageError("--core and --no-realtime exclude each other");
        core = static_cast<int>(args.integer("core", 0, 0, 1023));
        if (std::find(cores.begin(), cores.end(), core) == cores.end()) {
            throw UsageError("--core " + std::to_string(core) + " is not a core this process may run on");
        }
    }

    PluginHost plugin(args.positional()[0]);
    const BenchScript script = equalizerBenchScript();
    plugin.configure(options.rate, options.block);
    prepareScript(plugin, script);
    // Comes after the script's start settings, so a setting on the command line wins over the
    // script's. Scripted events can still change the same parameter later.
    applySettings(plugin, args, log);
    if (const std::string note = analogModeNote(plugin, options.rate, AnalogUse::Scripted); !note.empty()) {
        log << note << "\n";
    }
    // Notifications are only counted: the host's bookkeeping stays out of the timed calls.
    plugin.keepNotifications(false);
    plugin.resume();
    BenchRun run;
    std::string scheduling = "as started (--no-realtime)";
    // Realtime scheduling is requested from inside the work, so that it is asked for on the thread
    // that does the processing. The call returns only after that thread has ended, which is why
    // the lambda may fill local variables by reference and the report may read them.
    runOnAudioThread([&] {
        if (realtime) scheduling = enterRealtime(core);
        run = runBench(plugin, script, options, steadyNanoseconds);
    });
    plugin.suspend();
    printBenchReport(out, run, script, options, plugin.effectName(), scheduling);
}

}  // namespace lumora
