#pragma once
// Writes a file so that its final name only ever holds a complete copy: the
// bytes go to a temporary file in the same directory, are flushed to disk and
// then renamed to the final name, over an earlier file or, when asked, never
// over one. A failure leaves any earlier file intact.

#include <mutex>
#include <string>

class ReplacementFile {
public:
    enum class Existing { Replace, Keep };

    explicit ReplacementFile(std::string finalPath, Existing existing = Existing::Replace);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false (with the system's reason) when the
    // directory does not allow it.
    bool Open(std::string& error);
    // Writes every byte, flushes, closes and renames; false with the reason.
    bool Commit(const std::string& contents, std::string& error);
    // After a failed Commit with Existing::Keep: whether a file of the final
    // name was there already.
    bool NameTaken() const { return mNameTaken; }

    // For a process about to end at once (on a signal): waits until no file
    // is between Open and the end of Commit or Discard, and while the
    // returned lock is held, no other can be opened (Open waits). A process
    // that ends holding it leaves no temporary file behind.
    static std::unique_lock<std::mutex> HoldUnfinishedFiles();

private:
    void Discard();
    bool MoveIntoPlace();

    std::string mFinalPath;
    Existing mExisting;
    bool mNameTaken = false;
    std::string mTempPath;
    int mFd = -1;
    std::unique_lock<std::mutex> mUnfinished;  // held from Open to the end of Commit or Discard
};
