#include "server/registration/UploadedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/WriteAll.h"

const off_t LARGEST_UPLOAD_BYTES = 512 * 1024;
const off_t LARGEST_EVIDENCE_BYTES = 16 * 1024 * 1024;

namespace {

const char NAME_PREFIX[] = "BL_";
const char NAME_SUFFIX[] = ".ox";
const size_t MOST_NAME_DIGITS = 40;
const char EVIDENCE_SUFFIX[] = ".json";

// How large a file of one kind may be, and what is said of a larger one.
struct SizeLimit {
    off_t largest;
    const char* refusal;  // to follow the file's name
};
const SizeLimit RESULTS_FILE_LIMIT = {LARGEST_UPLOAD_BYTES, " is larger than 512 KiB, which no results file is"};
const SizeLimit EVIDENCE_FILE_LIMIT = {LARGEST_EVIDENCE_BYTES, " is larger than 16 MiB, which no evidence file is"};

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : mFd(fd) {}
    ~Descriptor() {
        if (mFd >= 0) close(mFd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return mFd; }

private:
    int mFd;
};

bool ReadAll(int fd, const std::string& name, const SizeLimit& limit, std::string& contents, std::string& reason) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) return true;
        contents.append(buffer, static_cast<size_t>(got));
        // The file may still be growing.
        if (contents.size() > static_cast<size_t>(limit.largest)) {
            reason = name + limit.refusal;
            return false;
        }
    }
}

// An archive on another file system than the uploads: the bytes that were
// read and registered are written there under a temporary name, synced,
// renamed into place and the directory synced, so the archived copy is
// whole and lasting before the upload is removed. -1 with errno set when
// that fails (the temporary file removed).
int CopyIntoArchive(int archive, const std::string& archived, const std::string& contents) {
    static std::atomic<unsigned> counter{0};
    std::string temporary = "." + archived + "." + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = openat(archive, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd < 0) return -1;
    bool copied = WriteAll(fd, contents.data(), contents.size()) && fsync(fd) == 0;
    copied = close(fd) == 0 && copied;
    copied = copied && renameat(archive, temporary.c_str(), archive, archived.c_str()) == 0;
    if (!copied) {
        int failure = errno;
        unlinkat(archive, temporary.c_str(), 0);
        errno = failure;
        return -1;
    }
    return fsync(archive);
}

// Into the archive by a rename, or by a copy across file systems; then the
// upload is gone from the upload directory.
int Archive(int folder, const UploadedFile& file, int archive, const std::string& archived) {
    if (renameat(folder, file.name.c_str(), archive, archived.c_str()) == 0) return 0;
    if (errno != EXDEV || CopyIntoArchive(archive, archived, file.contents) != 0) return -1;
    return unlinkat(folder, file.name.c_str(), 0);
}

// Reads `name` from `directory`: a regular file, not a link, opened without
// waiting (a FIFO would block), at most `limit.largest` bytes.
UploadOutcome ReadNamedFile(const std::string& directory, const std::string& name, const SizeLimit& limit,
                            UploadedFile& file, std::string& reason) {
    Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
        reason = "the upload directory cannot be opened: " + std::string(std::strerror(errno));
        return UploadOutcome::Refused;
    }
    Descriptor fd(openat(folder.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            reason = "no uploaded file named " + name;
            return UploadOutcome::Missing;
        }
        reason = "cannot open " + name + ": " + std::string(std::strerror(errno));
        return UploadOutcome::Refused;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = name + " is not a regular file";
        return UploadOutcome::Refused;
    }
    if (info.st_size > limit.largest) {
        reason = name + limit.refusal;
        return UploadOutcome::Refused;
    }
    UploadedFile read;
    read.name = name;
    read.device = info.st_dev;
    read.inode = info.st_ino;
    if (!ReadAll(fd.get(), name, limit, read.contents, reason)) return UploadOutcome::Refused;
    file = std::move(read);
    return UploadOutcome::Read;
}

}  // namespace

bool IsResultsFileName(const std::string& name) {
    size_t prefix = sizeof NAME_PREFIX - 1;
    size_t suffix = sizeof NAME_SUFFIX - 1;
    if (name.size() <= prefix + suffix || name.size() > prefix + MOST_NAME_DIGITS + suffix) return false;
    if (name.compare(0, prefix, NAME_PREFIX) != 0) return false;
    if (name.compare(name.size() - suffix, suffix, NAME_SUFFIX) != 0) return false;
    for (size_t i = prefix; i < name.size() - suffix; i++) {
        if (name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

UploadOutcome ReadUploadedFile(const std::string& directory, const std::string& name, UploadedFile& file,
                               std::string& reason) {
    if (!IsResultsFileName(name)) {
        reason = "the file name must be BL_ followed by digits and .ox, without a path";
        return UploadOutcome::BadName;
    }
    return ReadNamedFile(directory, name, RESULTS_FILE_LIMIT, file, reason);
}

std::string EvidenceFileName(const std::string& resultsName) { return resultsName + EVIDENCE_SUFFIX; }

UploadOutcome ReadUploadedEvidence(const std::string& directory, const std::string& resultsName, UploadedFile& file,
                                   std::string& reason) {
    if (!IsResultsFileName(resultsName)) {
        reason = "the file name must be BL_ followed by digits and .ox, without a path";
        return UploadOutcome::BadName;
    }
    return ReadNamedFile(directory, EvidenceFileName(resultsName), EVIDENCE_FILE_LIMIT, file, reason);
}

bool EvidenceUploaded(const std::string& directory, const std::string& resultsName) {
    struct stat info {};
    return IsResultsFileName(resultsName) &&
           lstat((directory + "/" + EvidenceFileName(resultsName)).c_str(), &info) == 0;
}

bool PutAwayUploadedFile(const std::string& directory, const UploadedFile& file, const std::string& archiveDirectory,
                         const std::string& prefix, std::string& reason) {
    Descriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (folder.get() < 0 || fstatat(folder.get(), file.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return true;  // gone already: a concurrent registration of the same file put it away
    }
    if (info.st_dev != file.device || info.st_ino != file.inode) return true;
    int done = 0;
    if (archiveDirectory.empty()) {
        done = unlinkat(folder.get(), file.name.c_str(), 0);
    } else {
        Descriptor archive(open(archiveDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        std::string archived = prefix + "-" + file.name;
        done = archive.get() < 0 ? -1 : Archive(folder.get(), file, archive.get(), archived);
    }
    if (done == 0) return true;
    reason = std::string(archiveDirectory.empty() ? "cannot remove " : "cannot archive ") + file.name + ": " +
             std::strerror(errno);
    return false;
}
