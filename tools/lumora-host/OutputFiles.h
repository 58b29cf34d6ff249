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

// Whether both paths name one existing file (the same device and inode, so
// through symbolic and hard links too).
bool sameFile(const std::string& a, const std::string& b);

// A mkstemp pattern for a temporary file beside `path` (beside the file a
// symbolic link points to), and the rename that puts it in place.
std::string temporaryPathFor(const std::string& path);
void replaceWith(const std::string& temporary, const std::string& path);
unsigned currentUmask();

void writeTextFile(const std::string& path, const std::string& text, bool force);
void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool force);
// ToolError "cannot read FILE: reason" (a folder, missing, unreadable).
std::vector<std::uint8_t> readBinaryFile(const std::string& path);

}  // namespace lumora
