/*
 * Fills the settings for submitting results from environment variables and, where a required one
 * is absent there, from a file under the home directory. LoadSubmitSettings drives it: it resets
 * the settings, reads the environment through two tables of names and member pointers, then opens
 * the file only if a required value is still empty. The file must pass ownership and permission
 * checks before its NAME=VALUE lines are parsed into a map that fills the gaps. On both successful
 * paths the values go through RefuseLineBreaks last. Failures return false with a message in
 * `error`.
 */
#include "results/SubmitSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace {

struct SettingField {
    const char* name;
    std::string SubmitSettings::*field;
    bool required;
};

// Environment lookup, the names accepted in the file and the order of names in the "missing"
// message all come from these rows. The message in ReadSettingsFile spells the names out by hand,
// so a new row needs adding there too.
const SettingField SETTING_FIELDS[] = {
    {"OMBRIX_FTP_HOST", &SubmitSettings::ftpHost, true},         {"OMBRIX_FTP_USER", &SubmitSettings::ftpUser, true},
    {"OMBRIX_FTP_PASSWORD", &SubmitSettings::ftpPassword, true}, {"OMBRIX_WEB_HOST", &SubmitSettings::webHost, true},
    {"OMBRIX_CA_FILE", &SubmitSettings::caFile, false},
};

struct TimeoutField {
    const char* name;
    long SubmitSettings::*field;
};

// Read from the environment only: FindField does not search this table, so a timeout written in
// the settings file is refused as an unknown name.
const TimeoutField TIMEOUT_FIELDS[] = {
    {"OMBRIX_CONNECT_TIMEOUT", &SubmitSettings::connectTimeoutSeconds},
    {"OMBRIX_TRANSFER_TIMEOUT", &SubmitSettings::transferTimeoutSeconds},
};

// The carriage return lets a file with CRLF line ends parse like one with plain LF.
const char* const WHITESPACE = " \t\r\n";

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(WHITESPACE);
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(WHITESPACE);
    return text.substr(first, last - first + 1);
}

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

const SettingField* FindField(const std::string& name) {
    for (const SettingField& field : SETTING_FIELDS) {
        if (name == field.name) return &field;
    }
    return nullptr;
}

// Why the opened settings file must not be used, or empty. It holds the FTP
// password, and whoever can change it chooses where the password is sent.
std::string RefusalOfSettingsFile(const std::string& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file; refusing to use it";
    // Compared with the effective user, so a process running as root refuses a file that belongs
    // to an ordinary user.
    if (info.st_uid != geteuid()) {
        return path + " belongs to another user and holds the FTP password; refusing to use it";
    }
    // Tested before the read bits, so mode 0666 is reported as changeable; 0640 passes here and
    // fails the next test, and 0600 passes both.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        return path + " can be changed by other users and holds the FTP password; refusing to use it (run: chmod 600 " +
               path + ")";
    }
    if (info.st_mode & (S_IRGRP | S_IROTH)) {
        return path +
               " is readable by other users and holds the FTP password; refusing to use it "
               "(run: chmod 600 " +
               path + ")";
    }
    return std::string();
}

// The whole settings file, checked on the descriptor it is read from; a FIFO
// or a device in its place neither blocks nor is read.
bool ReadCheckedSettingsFile(const std::string& path, std::string& text, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // no file: the environment alone decides
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else {
        error = RefusalOfSettingsFile(path, info);
    }
    char buffer[4096];
    ssize_t got = 0;
    // A refusal already in `error` keeps the loop from reading at all. An interrupted read is
    // retried, any other failure sets `error` and so ends the loop, and 0 means end of file.
    while (error.empty() && (got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = "cannot read " + path + ": " + std::strerror(errno);
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return error.empty();
}

bool ReadSettingsFile(const std::string& path, std::map<std::string, std::string>& values, std::string& error) {
    std::string contents;
    if (!ReadCheckedSettingsFile(path, contents, error)) return false;
    std::istringstream file(contents);
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); lineNumber++) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        size_t equals = text.find('=');
        // Without an equals sign this takes the whole line, and the test below then refuses it.
        std::string name = Trim(text.substr(0, equals));
        if (equals == std::string::npos || FindField(name) == nullptr) {
            error =
                path + " line " + std::to_string(lineNumber) + ": expected one of the settings " +
                "OMBRIX_FTP_HOST, OMBRIX_FTP_USER, OMBRIX_FTP_PASSWORD, OMBRIX_WEB_HOST, OMBRIX_CA_FILE as NAME=VALUE";
            return false;
        }
        // Split at the first equals sign, so "OMBRIX_FTP_PASSWORD = a=b" yields "a=b". Quotes stay
        // part of the value, and a name given twice keeps its last value.
        values[name] = Trim(text.substr(equals + 1));
    }
    return true;
}

// A line break or NUL inside a value would reach the FTP control connection
// as a command of its own.
bool RefuseLineBreaks(const SubmitSettings& settings, std::string& error) {
    for (const SettingField& field : SETTING_FIELDS) {
        const std::string& value = settings.*(field.field);
        // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the
        // string would end before it.
        if (value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos) continue;
        error = std::string(field.name) + " contains a line break or NUL character; refusing to use it";
        return false;
    }
    return true;
}

bool ReadTimeouts(SubmitSettings& settings, std::string& error) {
    for (const TimeoutField& timeout : TIMEOUT_FIELDS) {
        std::string text = FromEnvironment(timeout.name);
        if (text.empty()) continue;
        char* end = nullptr;
        long seconds = std::strtol(text.c_str(), &end, 10);
        // "30s" stops at the "s" and "abc" at its first letter, so both are refused; "0" and "-5"
        // parse fully but fail the range test. An unset or empty variable never gets here and
        // keeps the default.
        if (*end != '\0' || seconds <= 0) {
            error = std::string(timeout.name) + " must be a whole number of seconds greater than 0";
            return false;
        }
        settings.*(timeout.field) = seconds;
    }
    return true;
}

}  // namespace

// Empty when HOME is unset or empty; LoadSubmitSettings then skips the file and names the path
// with a tilde in its message.
std::string SubmitSettingsFilePath() {
    std::string home = FromEnvironment("HOME");
    if (home.empty()) return std::string();
    return home + "/.config/ombrix/submit.conf";
}

bool LoadSubmitSettings(SubmitSettings& settings, std::string& error) {
    settings = SubmitSettings();
    bool environmentComplete = true;
    for (const SettingField& field : SETTING_FIELDS) {
        settings.*(field.field) = FromEnvironment(field.name);
        if (field.required && (settings.*(field.field)).empty()) environmentComplete = false;
    }
    if (!ReadTimeouts(settings, error)) return false;
    // With every required value in the environment the file is not opened, so its permissions and
    // its OMBRIX_CA_FILE play no part.
    if (environmentComplete) return RefuseLineBreaks(settings, error);

    // The environment wins over the file, setting by setting.
    std::map<std::string, std::string> fileValues;
    std::string path = SubmitSettingsFilePath();
    if (!path.empty() && !ReadSettingsFile(path, fileValues, error)) return false;
    std::string missing;
    for (const SettingField& field : SETTING_FIELDS) {
        std::string& value = settings.*(field.field);
        // A variable set to an empty string counts as unset here, so it cannot blank out a value
        // from the file.
        if (value.empty()) value = fileValues[field.name];
        if (field.required && value.empty()) missing += (missing.empty() ? "" : ", ") + std::string(field.name);
    }
    if (missing.empty()) return RefuseLineBreaks(settings, error);
    error = "Results submission is not set up: " + missing + " missing (set them in the environment or in " +
            (path.empty() ? std::string("~/.config/ombrix/submit.conf") : path) + ")";
    return false;
}
