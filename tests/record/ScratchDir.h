/*
 * Ties a temporary directory's life to one object and adds two helpers that read and write whole
 * files at any path.
 */
#pragma once
// A fresh directory under the system's temporary folder, removed with all its
// contents when the test ends.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-record-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        // mkdtemp needs a writable, NUL-terminated buffer, since it writes the chosen name over
        // the six X's. If it fails, mPath stays empty and the destructor removes nothing.
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr) mPath = buffer.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ignored);
    }
    // A copy would remove the directory while the other object still uses it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    // Names come without their directory and in no fixed order.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mPath)) names.push_back(entry.path().filename());
        return names;
    }

private:
    std::string mPath;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}
