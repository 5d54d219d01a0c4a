/*
 * Open creates a uniquely named temporary file, Commit fills it and renames it over the final
 * name, and the destructor removes whatever was not committed. Commit needs a successful Open
 * first.
 */
#include "results/ReplacementFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/WriteAll.h"

namespace {

const int MAX_NAME_ATTEMPTS = 100;

std::string SystemError() { return std::strerror(errno); }

}  // namespace

ReplacementFile::ReplacementFile(std::string finalPath) : mFinalPath(std::move(finalPath)) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Open(std::string& error) {
    // Shared by all objects in the process, so each attempt tries a new name.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; attempt++) {
        // Same directory as the final name, so the rename cannot cross file
        // systems; the 0666 mode lets the umask decide, as for any new file.
        std::string candidate = mFinalPath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            mFd = fd;
            mTempPath = candidate;
            return true;
        }
        // Only a name already taken is worth another try.
        if (errno != EEXIST) break;
    }
    error = SystemError();
    return false;
}

bool ReplacementFile::Commit(const std::string& contents, std::string& error) {
    bool ok = WriteAll(mFd, contents.data(), contents.size()) && fsync(mFd) == 0;
    if (ok) {
        // Given up before close, so Discard cannot close the descriptor a second time if close or
        // rename fails.
        int fd = std::exchange(mFd, -1);
        ok = close(fd) == 0 && std::rename(mTempPath.c_str(), mFinalPath.c_str()) == 0;
    }
    if (!ok) {
        // Read before Discard, whose close and unlink may change errno.
        error = SystemError();
        Discard();
        return false;
    }
    // The temporary name is gone after the rename; an empty path leaves the destructor nothing to
    // unlink.
    mTempPath.clear();
    return true;
}

void ReplacementFile::Discard() {
    if (mFd >= 0) close(std::exchange(mFd, -1));
    if (!mTempPath.empty()) unlink(mTempPath.c_str());
    mTempPath.clear();
}
