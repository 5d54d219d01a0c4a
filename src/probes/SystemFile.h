#pragma once
// The text of a small kernel file (/proc, /sys). A file the machine does not
// have reads as empty, which the evidence treats as an absent probe; a file
// that is there but cannot be read (no descriptor left, no permission) also
// reads as empty, with the system's reason in `failure`, so that a probe
// that fails is said and never taken for an absent one.

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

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

// The paths a shell pattern matches (sysfs folders and files), sorted as
// glob sorts them; none when nothing matches or the pattern cannot be read.
inline std::vector<std::string> PathsMatching(const std::string& pattern) {
    std::vector<std::string> paths;
    glob_t found;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; i++) paths.push_back(found.gl_pathv[i]);
    }
    globfree(&found);
    return paths;
}
