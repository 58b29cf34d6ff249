// Failures of the command-line host. Every one ends the program with a single
// line on stderr; a UsageError also exits with status 2 instead of 1.
#pragma once

#include <stdexcept>
#include <string>

namespace lumora {

struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct UsageError : ToolError {
    using ToolError::ToolError;
};

}  // namespace lumora
