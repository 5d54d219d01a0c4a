#pragma once
// Helpers for the memory tests: a pretend MemAvailable figure, and a scratch
// working directory so that the debug log a test reads is its own.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "memory/MemAvailable.h"

#ifdef OMBRIX_TESTS_EMULATED
// qemu-arm passes sysinfo's figures on modulo 4 GiB: a free-memory sample
// there may be anything, even under 1 MiB.
const double SMALLEST_FREE_MIB = 0;
#else
const double SMALLEST_FREE_MIB = 1;
#endif

// While alive, the memory tests see `bytes` as MemAvailable.
class PretendMemAvailable {
public:
    explicit PretendMemAvailable(int64_t bytes) {
        SetMemAvailableSource([bytes] { return bytes; });
    }
    ~PretendMemAvailable() { SetMemAvailableSource(nullptr); }
};

class InScratchDirectory {
public:
    InScratchDirectory() {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)) != nullptr) previous_ = cwd;
        char pattern[] = "/tmp/ombrix_memory_XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir_ = pattern;
        EXPECT_FALSE(dir_.empty());
        EXPECT_EQ(chdir(dir_.c_str()), 0);
    }
    ~InScratchDirectory() {
        if (!previous_.empty() && chdir(previous_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << previous_;
        std::remove((dir_ + "/simd_debug.log").c_str());
        rmdir(dir_.c_str());
    }
    std::string Log() const {
        std::ifstream log(dir_ + "/simd_debug.log");
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }

private:
    std::string previous_;
    std::string dir_;
};
