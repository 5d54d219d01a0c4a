#pragma once
// Scratch directories for tests, and readers for the debug log the program
// appends to in its working directory (./simd_debug.log).

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh directory under the system's temporary folder, removed with all its
// contents when the object goes. Failing to make it throws, which ends the
// test with the reason rather than letting it write somewhere else.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot make a scratch directory " + pattern + ": " + std::strerror(errno));
        mPath = buffer.data();
    }
    ~ScratchDirectory() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken write permission away to see a write fail.
        fs::permissions(mPath, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(mPath, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::string mPath;
};

// A scratch directory that is the working directory while the object lives,
// so that what the program writes relative to it lands there; the previous
// working directory comes back before the scratch one is removed.
class ScratchWorkingDirectory : public ScratchDirectory {
public:
    ScratchWorkingDirectory() : mPrevious(std::filesystem::current_path().string()) {
        if (chdir(Path().c_str()) != 0)
            throw std::runtime_error("cannot enter " + Path() + ": " + std::strerror(errno));
    }
    ~ScratchWorkingDirectory() {
        if (chdir(mPrevious.c_str()) != 0) ADD_FAILURE() << "cannot return to " << mPrevious;
    }

private:
    std::string mPrevious;
};

inline std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The whole debug log of the working directory, time stamps included; empty
// when there is none.
inline std::string LogText() { return ReadFileText("simd_debug.log"); }

// The messages of the debug log: each line without the time stamp before its
// first ": ".
inline std::vector<std::string> LoggedMessages() {
    std::vector<std::string> messages;
    std::istringstream log(LogText());
    for (std::string line; std::getline(log, line);) {
        size_t separator = line.find(": ");
        messages.push_back(separator == std::string::npos ? line : line.substr(separator + 2));
    }
    return messages;
}
