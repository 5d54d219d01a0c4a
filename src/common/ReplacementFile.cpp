#include "common/ReplacementFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "common/WriteAll.h"

namespace {

const int MAX_NAME_ATTEMPTS = 100;

std::string SystemError() { return std::strerror(errno); }

std::mutex& UnfinishedFiles() {
    static std::mutex unfinished;
    return unfinished;
}

}  // namespace

std::unique_lock<std::mutex> ReplacementFile::HoldUnfinishedFiles() {
    return std::unique_lock<std::mutex>(UnfinishedFiles());
}

ReplacementFile::ReplacementFile(std::string finalPath, Existing existing)
    : mFinalPath(std::move(finalPath)), mExisting(existing) {}

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Open(std::string& error) {
    static unsigned counter = 0;
    mUnfinished = std::unique_lock<std::mutex>(UnfinishedFiles());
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
        if (errno != EEXIST) break;
    }
    error = SystemError();
    mUnfinished.unlock();
    return false;
}

bool ReplacementFile::Commit(const std::string& contents, std::string& error) {
    bool ok = WriteAll(mFd, contents.data(), contents.size()) && fsync(mFd) == 0;
    if (ok) {
        int fd = std::exchange(mFd, -1);
        ok = close(fd) == 0 && MoveIntoPlace();
    }
    if (!ok) {
        error = SystemError();
        Discard();
        return false;
    }
    mTempPath.clear();
    mUnfinished.unlock();
    return true;
}

// Renames the temporary file to the final name; when an existing file is to
// be kept, the name is taken only if it is free, in one step (a file system
// without that rename gets a hard link, which fails the same way).
bool ReplacementFile::MoveIntoPlace() {
    if (mExisting == Existing::Replace) return std::rename(mTempPath.c_str(), mFinalPath.c_str()) == 0;
    bool moved = renameat2(AT_FDCWD, mTempPath.c_str(), AT_FDCWD, mFinalPath.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && (errno == EINVAL || errno == ENOSYS)) {
        moved = link(mTempPath.c_str(), mFinalPath.c_str()) == 0;
        if (moved) unlink(mTempPath.c_str());
    }
    mNameTaken = !moved && errno == EEXIST;
    return moved;
}

void ReplacementFile::Discard() {
    if (mFd >= 0) close(std::exchange(mFd, -1));
    if (!mTempPath.empty()) unlink(mTempPath.c_str());
    mTempPath.clear();
    if (mUnfinished.owns_lock()) mUnfinished.unlock();
}
