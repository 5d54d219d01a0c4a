#pragma once
// The text of a small kernel file (/proc, /sys). A file the machine does not
// have reads as empty, which the evidence treats as an absent probe; a file
// that is there but cannot be read (no descriptor left, no permission) also
// reads as empty, with the system's reason in `failure`, so that a probe
// that fails is said and never taken for an absent one.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

inline std::string ReadSystemFile(const std::string& path, std::string& failure) {
    failure.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) failure = std::strerror(errno);
        return "";
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failure = std::strerror(errno);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return failure.empty() ? text : "";
}

inline std::string ReadSystemFile(const std::string& path) {
    std::string ignored;
    return ReadSystemFile(path, ignored);
}
