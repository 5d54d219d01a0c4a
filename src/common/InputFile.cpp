/*
 * Loads a whole file into a string within a size limit. The type and size checks run on the open
 * descriptor, so they concern the very file that is read, even if the path is renamed meanwhile.
 * An empty reason means go on: a refusal, a read error or too much data fills it, which ends the
 * loop and empties the contents.
 */
#include "common/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string SizeText(size_t bytes) {
    const size_t MIB = 1024 * 1024;
    // 1048576 gives "1 MiB", 1500000 gives "1500000 bytes".
    return bytes % MIB == 0 ? std::to_string(bytes / MIB) + " MiB" : std::to_string(bytes) + " bytes";
}

std::string TooLarge(size_t largestBytes) { return "larger than " + SizeText(largestBytes); }

// Why the opened file is not one to read, or empty.
std::string RefusalOf(int fd, size_t largestBytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (static_cast<unsigned long long>(info.st_size) > largestBytes) return TooLarge(largestBytes);
    return std::string();
}

}  // namespace

InputFileOutcome ReadInputFile(const std::string& path, size_t largestBytes, std::string& contents,
                               std::string& reason) {
    contents.clear();
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Here the caller's reason stays as it was passed in.
        if (errno == ENOENT) return InputFileOutcome::Missing;
        reason = std::strerror(errno);
        return InputFileOutcome::Refused;
    }
    reason = RefusalOf(fd, largestBytes);
    char buffer[65536];
    while (reason.empty()) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        // A signal came before any byte; reason is still empty, so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) reason = std::strerror(errno);
        if (got <= 0) break;
        contents.append(buffer, static_cast<size_t>(got));
        // The file may grow while it is read.
        if (contents.size() > largestBytes) reason = TooLarge(largestBytes);
    }
    close(fd);
    if (!reason.empty()) contents.clear();
    return reason.empty() ? InputFileOutcome::Read : InputFileOutcome::Refused;
}
