#pragma once
// Helpers for tests of worker processes: whether any child is left, the
// first child found, and a fork that fails on a chosen call.

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

// True when this process has no child left, running or unreaped.
inline bool NoChildrenLeft() {
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// A child of this process, once one exists; -1 when there is none.
inline pid_t FindChild() {
    pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (*end != 0 || pid <= 0) continue;
        std::ifstream status(std::string("/proc/") + entry->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0) {
                if (std::strtol(line.c_str() + 5, nullptr, 10) == self) found = static_cast<pid_t>(pid);
                break;
            }
        }
        if (found > 0) break;
    }
    closedir(proc);
    return found;
}

// fork(), except that the second call since the last ResetForkCalls fails.
inline int& ForkCalls() {
    static int calls = 0;
    return calls;
}
inline void ResetForkCalls() { ForkCalls() = 0; }
inline pid_t FailSecondFork() { return ++ForkCalls() == 2 ? -1 : fork(); }
