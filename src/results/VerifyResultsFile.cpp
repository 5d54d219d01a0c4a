#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "results/Checksum.h"
#include "results/ResultsFile.h"

namespace {

enum VerifyStatus { VERIFY_OK = 0, VERIFY_MISMATCH = 1, VERIFY_UNREADABLE = 2 };

bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        contents.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return true;
}

}  // namespace

int VerifyResultsFile(const std::string& path, std::ostream& out, std::ostream& err) {
    std::string contents;
    std::string error;
    if (!ReadWholeFile(path, contents, error)) {
        err << "Cannot read results file '" << path << "': " << error << "\n";
        return VERIFY_UNREADABLE;
    }
    // The last separator: the YAML text may itself contain the word.
    size_t separator = contents.rfind(RESULTS_CHECKSUM_SEPARATOR);
    if (separator == std::string::npos) {
        err << "No checksum line in '" << path << "'\n";
        return VERIFY_UNREADABLE;
    }
    std::string stored = contents.substr(separator + std::strlen(RESULTS_CHECKSUM_SEPARATOR));
    std::string computed = ResultsFileChecksum(contents.data(), separator);
    if (stored == computed) {
        out << "checksum OK\n";
        return VERIFY_OK;
    }
    out << "checksum MISMATCH\n";
    return VERIFY_MISMATCH;
}
