// Files the tool writes: nothing is replaced without --force, and every
// output is checked before any work starts, so a typo costs no render time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

// ToolError when the file exists and `force` is false, or its folder is
// missing or not writable. "-" (standard output) always passes.
void checkOutputPath(const std::string& path, bool force);

void writeTextFile(const std::string& path, const std::string& text, bool force);
void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool force);
std::vector<std::uint8_t> readBinaryFile(const std::string& path);

}  // namespace lumora
