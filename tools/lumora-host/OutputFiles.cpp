/*
 * Checks output paths and moves whole files to and from memory, reporting failures as exceptions.
 * The text writer goes through the binary one, which repeats the path check just before opening,
 * so a file that appeared since an earlier check is still not replaced without force.
 */
#include "OutputFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "Errors.h"

namespace lumora {

void checkOutputPath(const std::string& path, bool force) {
    if (path == "-") return;
    if (path.empty()) throw UsageError("an output file name is empty");
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        // Tested before force, which cannot replace a folder.
        if (S_ISDIR(info.st_mode)) throw ToolError(path + " is a folder");
        if (!force) throw ToolError(path + " already exists (use --force to replace it)");
    }
    const auto slash = path.rfind('/');
    // "out.wav" checks ".", "/out.wav" checks "/" and "a/b.wav" checks "a".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access(folder.c_str(), W_OK) != 0) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    }
}

void writeTextFile(const std::string& path, const std::string& text, bool force) {
    writeBinaryFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), force);
}

void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool force) {
    checkOutputPath(path, force);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late failure such as a full disk reaches the test below;
    // left to the destructor it would go unnoticed.
    out.close();
    if (!out) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
}

std::vector<std::uint8_t> readBinaryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
    return bytes;
}

}  // namespace lumora
