#pragma once
// Writing a whole buffer to a file descriptor with write(2) alone, so that
// it may also be used in a signal handler.

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// True when every byte was written; false with errno set otherwise (EIO
// when the descriptor accepted nothing).
inline bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}
