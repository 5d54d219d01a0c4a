/*
 * Decides where an output goes before anything is written, then writes it there.
 * ChooseOutputTarget tests the word for standard output first, then protected files, reserved
 * endings and last the kind of an existing file; the first match settles the answer. WriteOutput
 * trusts the kind chosen: a regular file goes through ReplacementFile, any other is opened by its
 * path and written into. Existing files are compared by device and inode, so a link or another
 * spelling of a path is recognised too.
 */
#include "common/OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/ReplacementFile.h"
#include "common/WriteAll.h"

namespace {

const char STANDARD_OUTPUT_WORD[] = "-";

// The character devices that take an output without harm besides terminals.
struct HarmlessDevice {
    unsigned major, minor;
};
const HarmlessDevice HARMLESS_DEVICES[] = {{1, 3}, {1, 7}};  // /dev/null, /dev/full

// Inode numbers are unique only within one device, so both must agree.
bool SameFile(const struct stat& a, dev_t device, ino_t inode) { return a.st_dev == device && a.st_ino == inode; }

// Standard output or standard error when `info` is the file one of them is.
bool IsStandardStream(const struct stat& info, int fd) {
    struct stat stream {};
    // A closed stream makes fstat fail and so matches nothing.
    return fstat(fd, &stream) == 0 && SameFile(info, stream.st_dev, stream.st_ino);
}

bool IsHarmlessDevice(const struct stat& info) {
    for (const HarmlessDevice& device : HARMLESS_DEVICES) {
        if (major(info.st_rdev) == device.major && minor(info.st_rdev) == device.minor) return true;
    }
    return false;
}

bool IsTerminalDevice(const std::string& path) {
    // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the process.
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool terminal = isatty(fd) == 1;
    close(fd);
    return terminal;
}

bool EndsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name; "out/a.json" gives
// "a.json".
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The kind of an existing file, or why it takes no output.
std::string KindOf(const std::string& path, const struct stat& info, OutputKind& kind) {
    // The streams come before the file types: with standard output redirected to a regular file,
    // naming that file must not replace it while the stream still writes to the old one.
    if (IsStandardStream(info, STDOUT_FILENO)) {
        kind = OutputKind::StandardOutput;
    } else if (IsStandardStream(info, STDERR_FILENO)) {
        kind = OutputKind::StandardError;
    } else if (S_ISREG(info.st_mode)) {
        // Replacing a file gives it to whoever replaces it.
        if (info.st_uid != geteuid()) return "it belongs to another user";
        kind = OutputKind::RegularFile;
    } else if (S_ISFIFO(info.st_mode)) {
        kind = OutputKind::Fifo;
    } else if (S_ISCHR(info.st_mode) && (IsHarmlessDevice(info) || IsTerminalDevice(path))) {
        kind = OutputKind::Terminal;
    } else if (S_ISDIR(info.st_mode)) {
        return std::strerror(EISDIR);
    } else {
        return "not a regular file, a terminal, /dev/null or a FIFO";
    }
    return "";
}

// Opens a device or FIFO for writing without waiting: a FIFO nobody reads
// fails with ENXIO rather than blocking; writes then wait as usual.
int OpenForWriting(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = fcntl(fd, F_GETFL);
    // Non-blocking mode served the open only; left on, a write to a full FIFO would fail with
    // EAGAIN instead of waiting.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // close may change errno, which the caller reads to explain the failure.
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool WriteInto(const std::string& path, const std::string& contents, std::string& error) {
    int fd = OpenForWriting(path);
    if (fd < 0) {
        error = errno == ENXIO ? "no process reads the FIFO" : std::strerror(errno);
        return false;
    }
    bool written = WriteAll(fd, contents.data(), contents.size());
    int saved = errno;
    // A failed close counts as a failed write, but after an earlier failure the first reason is
    // kept.
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) error = std::strerror(saved);
    return written;
}

}  // namespace

void ProtectExisting(const std::string& path, const std::string& what, std::vector<ProtectedFile>& files) {
    struct stat info {};
    // A path that cannot be examined adds no entry.
    if (stat(path.c_str(), &info) == 0) files.push_back({info.st_dev, info.st_ino, what});
}

std::string ChooseOutputTarget(const std::string& path, const std::vector<ProtectedFile>& protectedFiles,
                               const std::vector<ReservedEnding>& reservedEndings, OutputTarget& target) {
    // The target is filled in before the checks, so after a refusal it holds a path and kind that
    // must not be used.
    target = OutputTarget{path, OutputKind::StandardOutput};
    if (path == STANDARD_OUTPUT_WORD) return "";
    struct stat info {};
    bool exists = stat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return std::strerror(errno);
    for (const ProtectedFile& file : protectedFiles) {
        // Without an existing file, info is all zeros and must not be compared.
        if (exists && SameFile(info, file.device, file.inode)) return "it is " + file.what;
    }
    for (const ReservedEnding& reserved : reservedEndings) {
        if (EndsWith(NameOf(path), reserved.ending)) {
            return "a name ending in " + reserved.ending + " is kept for " + reserved.whose;
        }
    }
    target.kind = OutputKind::RegularFile;  // a new file, unless it exists
    return exists ? KindOf(path, info, target.kind) : "";
}

bool WriteOutput(const OutputTarget& target, const std::string& contents, std::string& error) {
    if (target.kind != OutputKind::RegularFile) return WriteInto(target.path, contents, error);
    ReplacementFile file(target.path);
    return file.Open(error) && file.Commit(contents, error);
}
