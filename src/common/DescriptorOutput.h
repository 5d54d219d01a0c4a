#pragma once
// A stream buffer that writes to a file descriptor with write(2) and keeps
// the system's reason when a write fails (stdio keeps only that something
// failed), so that a program can say why its standard output was lost: a
// full disk, a closed pipe. What could not be written is dropped.

#include <streambuf>

class DescriptorOutput : public std::streambuf {
public:
    explicit DescriptorOutput(int fd);
    DescriptorOutput(const DescriptorOutput&) = delete;
    DescriptorOutput& operator=(const DescriptorOutput&) = delete;

    // errno of the first write that failed, or 0.
    int Error() const { return mError; }

protected:
    int overflow(int c) override;
    int sync() override;

private:
    bool Drain();

    static const int BUFFER_SIZE = 8192;
    int mFd;
    int mError = 0;
    char mBuffer[BUFFER_SIZE];
};
