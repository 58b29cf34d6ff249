/*
 * Picks one command from the argument list and turns its outcome into an exit status. Help and
 * version requests are answered first; otherwise the first word selects the command, which gets
 * the remaining words and both streams. Failures arrive as exceptions: the message goes to err,
 * and the status is 2 for wrong usage or 1 for other errors.
 */
#include <algorithm>
#include <exception>
#include <new>

#include "Commands.h"
#include "Errors.h"
#include "UsageText.h"
#include "VeltraVersion.h"

using namespace veltra;

namespace lumora {

namespace {

// "lumora-host render --help" asks for help as much as "lumora-host --help".
bool asksForHelp(const Args& args) {
    return std::find_if(args.begin(), args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; }) !=
           args.end();
}

}  // namespace

int runTool(const Args& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsageText;
        return 2;
    }
    // Tested before --version and before any command runs, so "--version --help" prints the usage.
    // The bare word "help" counts only in first place.
    if (args[0] == "help" || asksForHelp(args)) {
        out << kUsageText;
        return 0;
    }
    if (args[0] == "--version") {
        out << "lumora-host " << kProductVersionText << "\n";
        return 0;
    }
    const std::string& command = args[0];
    // args is not empty here, so begin() + 1 is valid; a lone command gets an empty list.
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
        } else if (command == "bench") {
            benchCommand(rest, out, err);
        } else {
            throw UsageError("unknown command '" + command + "' (info, render, response, analyser, bench; try --help)");
        }
    } catch (const UsageError& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 2;
    } catch (const ToolError& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        // This clause must precede std::exception, the base class, which would otherwise catch it.
        err << "lumora-host: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "lumora-host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace lumora
