/*
 * Checks output paths, then reads and writes whole files through POSIX calls, turning failures
 * into errors that name the path. A write goes from checkOutputPath to a temporary file in the
 * target's own folder, and replaceWith renames that file into place once it is complete and
 * closed. A failure after the temporary file is created removes it again, so the old file stays as
 * it was.
 */
#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Errors.h"

namespace lumora {

namespace {

// The file a path finally names: a symbolic link's target, so that a
// replacement lands where the link points instead of replacing the link.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    // realpath fails for a file that does not exist yet, and the path is then used as given.
    if (::realpath(path.c_str(), buffer) != nullptr) return buffer;
    return path;
}

}  // namespace

void checkOutputPath(const std::string& path, bool force) {
    if (path == "-") return;
    if (path.empty()) throw UsageError("an output file name is empty");
    struct stat info {};
    // A path that stat cannot reach counts as new here; the folder check below then reports a
    // missing folder.
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) throw ToolError(path + " is a folder");
        if (!force) throw ToolError(path + " already exists (use --force to replace it)");
    }
    const std::string target = resolved(path);
    const auto slash = target.rfind('/');
    // "out.wav" gives ".", "/out.wav" gives "/" and "a/b/out.wav" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    if (::access(folder.c_str(), W_OK) != 0) {
        throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    // A file that does not exist yet has no inode to compare, so it never counts as the same.
    if (a == "-" || b == "-" || ::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
    return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

std::string temporaryPathFor(const std::string& path) {
    const std::string target = resolved(path);
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The same folder keeps the rename within one file system, where it is atomic. "a/out.wav"
    // gives "a/.out.wav.partial-XXXXXX", whose six X's mkstemp fills in.
    return folder + "." + name + ".partial-XXXXXX";
}

void replaceWith(const std::string& temporary, const std::string& path) {
    if (::rename(temporary.c_str(), resolved(path).c_str()) != 0) {
        // Kept before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ToolError("cannot write " + path + ": " + std::strerror(error));
    }
}

unsigned currentUmask() {
    // umask can only be read by setting it, so the mask is cleared and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<unsigned>(mask);
}

void writeTextFile(const std::string& path, const std::string& text, bool force) {
    writeBinaryFile(path, std::vector<std::uint8_t>(text.begin(), text.end()), force);
}

void writeBinaryFile(const std::string& path, const std::vector<std::uint8_t>& bytes, bool force) {
    checkOutputPath(path, force);
    // Written beside it and renamed over it: an existing file is replaced
    // whole or not at all.
    std::string temporary = temporaryPathFor(path);
    // mkstemp writes the final name into the string and creates the file for its owner alone. The
    // fchmod below gives it the mode of an ordinary new file: 0644 under a umask of 022.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) throw ToolError("cannot write " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0666 & ~currentUmask());
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than offered, so each pass continues from `done`.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw ToolError("cannot write " + path + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    // close can report a write error that was delayed until now, so it is checked before the old
    // file is replaced.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw ToolError("cannot write " + path + ": " + std::strerror(error));
    }
    replaceWith(temporary, path);
}

std::vector<std::uint8_t> readBinaryFile(const std::string& path) {
    // POSIX calls, so that a folder or an unreadable file is named as such
    // (the C++ streams answer a folder with an exception of their own words).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ToolError("cannot read " + path + ": " + std::strerror(errno));
    struct stat info {};
    // Opening a folder read-only succeeds, so it has to be recognised here.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw ToolError("cannot read " + path + ": it is a folder, not a file");
    }
    std::vector<std::uint8_t> bytes;
    unsigned char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw ToolError("cannot read " + path + ": " + std::strerror(error));
        }
        // Zero bytes means the end of the file; an empty file gives an empty vector.
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

}  // namespace lumora
