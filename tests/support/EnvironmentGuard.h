#pragma once
// Clears the submission settings (and points HOME at a directory of the
// test's choosing) for one test, and puts the caller's values back after it.

#include <cstdlib>
#include <map>
#include <string>

class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const std::string& home) {
        for (const char* name : NAMES) {
            if (const char* value = std::getenv(name)) mSaved[name] = value;
            unsetenv(name);
        }
        setenv("HOME", home.c_str(), 1);
    }
    ~EnvironmentGuard() {
        for (const char* name : NAMES) unsetenv(name);
        for (const auto& entry : mSaved) setenv(entry.first.c_str(), entry.second.c_str(), 1);
    }
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    static constexpr const char* NAMES[] = {
        "OMBRIX_FTP_HOST", "OMBRIX_FTP_USER",        "OMBRIX_FTP_PASSWORD",     "OMBRIX_WEB_HOST",
        "OMBRIX_CA_FILE",  "OMBRIX_CONNECT_TIMEOUT", "OMBRIX_TRANSFER_TIMEOUT", "HOME"};
    std::map<std::string, std::string> mSaved;
};
