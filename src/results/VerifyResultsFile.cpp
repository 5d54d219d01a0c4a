#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "results/Checksum.h"
#include "results/ResultsFile.h"

namespace {

enum VerifyStatus { VERIFY_OK = 0, VERIFY_MISMATCH = 1, VERIFY_UNREADABLE = 2 };

// No results file comes near this size; anything larger is not one.
const off_t LARGEST_RESULTS_FILE = 1024 * 1024;

// Why the opened file cannot be a results file, or empty: only a regular
// file of reasonable size is read (a FIFO would block for ever, a device
// might never end).
std::string RefusalOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_size > LARGEST_RESULTS_FILE) return "larger than 1 MiB, which no results file is";
    return std::string();
}

bool ReadWholeFile(const std::string& path, std::string& contents, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    error = RefusalOf(fd);
    char buffer[65536];
    while (error.empty()) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = std::strerror(errno);
        if (got <= 0) break;
        contents.append(buffer, static_cast<size_t>(got));
        // The file may grow while it is read.
        if (contents.size() > static_cast<size_t>(LARGEST_RESULTS_FILE))
            error = "larger than 1 MiB, which no results file is";
    }
    close(fd);
    return error.empty();
}

}  // namespace

SignedTextOutcome ReadSignedResultsText(const std::string& path, SignedResultsText& text, std::string& error) {
    std::string contents;
    std::string reason;
    if (!ReadWholeFile(path, contents, reason)) {
        error = "Cannot read results file '" + path + "': " + reason;
        return SignedTextOutcome::Unreadable;
    }
    if (!SplitSignedResultsText(std::move(contents), text)) {
        error = "No checksum line in '" + path + "'";
        return SignedTextOutcome::NoChecksumLine;
    }
    text.checksumMatches = text.storedChecksum == ResultsFileChecksum(text.yaml.data(), text.yaml.size());
    return SignedTextOutcome::Read;
}

bool SplitSignedResultsText(std::string contents, SignedResultsText& text) {
    // The last separator: the YAML text may itself contain the word.
    size_t separator = contents.rfind(RESULTS_CHECKSUM_SEPARATOR);
    if (separator == std::string::npos) return false;
    text.storedChecksum = contents.substr(separator + std::strlen(RESULTS_CHECKSUM_SEPARATOR));
    contents.resize(separator);
    text.yaml = std::move(contents);
    return true;
}

int VerifyResultsFile(const std::string& path, std::ostream& out, std::ostream& err) {
    SignedResultsText text;
    std::string error;
    if (ReadSignedResultsText(path, text, error) != SignedTextOutcome::Read) {
        err << error << "\n";
        return VERIFY_UNREADABLE;
    }
    if (text.checksumMatches) {
        out << "checksum OK\n";
        return VERIFY_OK;
    }
    out << "checksum MISMATCH\n";
    return VERIFY_MISMATCH;
}
