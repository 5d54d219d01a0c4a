#pragma once
// Writes a file so that its final name only ever holds a complete copy: the
// bytes go to a temporary file in the same directory, are flushed to disk and
// then renamed over the final name. A failure leaves any earlier file intact.

#include <string>

class ReplacementFile {
public:
    explicit ReplacementFile(std::string finalPath);
    ~ReplacementFile();  // removes the temporary file unless committed
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file; false (with the system's reason) when the
    // directory does not allow it.
    bool Open(std::string& error);
    // Writes every byte, flushes, closes and renames; false with the reason.
    bool Commit(const std::string& contents, std::string& error);

private:
    void Discard();

    std::string mFinalPath;
    std::string mTempPath;
    int mFd = -1;
};
