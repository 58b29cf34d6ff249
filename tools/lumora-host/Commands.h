// The subcommands of lumora-host. Each takes the arguments after its name,
// prints its report to `out` and its progress notes to `log`, and throws
// ToolError or UsageError on failure.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace lumora {

using Args = std::vector<std::string>;

void infoCommand(const Args& args, std::ostream& out, std::ostream& log);
void renderCommand(const Args& args, std::ostream& out, std::ostream& log);
void responseCommand(const Args& args, std::ostream& out, std::ostream& log);
void analyserCommand(const Args& args, std::ostream& out, std::ostream& log);
void benchCommand(const Args& args, std::ostream& out, std::ostream& log);

// The whole program: picks the subcommand, turns failures into one line on
// `err` and an exit status (0 fine, 1 failed, 2 bad usage).
int runTool(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace lumora
