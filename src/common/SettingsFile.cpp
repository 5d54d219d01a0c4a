/*
 * Turns a settings file into names and values once its type, owner and mode are accepted.
 * ReadCheckedFile loads the whole text first, judging the descriptor it reads from, so no line of
 * a refused file is parsed. ReadSettingsFile then takes the text line by line and stops at the
 * first bad one, naming its number. Values from the lines before it stay in the map, so a caller
 * must go by the result.
 */
#include "common/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

namespace {

const char* const WHITESPACE = " \t\r\n";

std::string Trim(const std::string& text) {
    size_t first = text.find_first_not_of(WHITESPACE);
    if (first == std::string::npos) return std::string();
    // No check for npos is needed: a character that is not white space was found above.
    size_t last = text.find_last_not_of(WHITESPACE);
    return text.substr(first, last - first + 1);
}

// Why the opened settings file must not be used, or empty: whoever can
// change it decides where the secret goes.
std::string RefusalOfSettingsFile(const std::string& path, const struct stat& info, const SettingsFileRules& rules) {
    if (!S_ISREG(info.st_mode)) return path + " is not a regular file; refusing to use it";
    bool ownerAccepted = info.st_uid == geteuid() || (rules.rootMayOwn && info.st_uid == 0);
    if (!ownerAccepted) return path + " belongs to another user and holds " + rules.secret + "; refusing to use it";
    // Write access for others is refused whatever the rules say: mode 0660 fails here even when
    // the group may read.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        return path + " can be changed by other users and holds " + rules.secret + "; refusing to use it (run: chmod " +
               (rules.groupMayRead ? "640 " : "600 ") + path + ")";
    }
    // Mode 0640 passes when the group may read and is refused otherwise; 0644 is refused in both
    // cases.
    mode_t readers = rules.groupMayRead ? S_IROTH : (S_IRGRP | S_IROTH);
    if (info.st_mode & readers) {
        return path + " is readable by other users and holds " + rules.secret +
               "; refusing to use it "
               "(run: chmod " +
               (rules.groupMayRead ? "640 " : "600 ") + path + ")";
    }
    return std::string();
}

// The whole file, checked on the descriptor it is read from; a FIFO or a
// device in its place neither blocks nor is read.
bool ReadCheckedFile(const std::string& path, const SettingsFileRules& rules, std::string& text, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // The text stays empty, so the caller parses no lines and succeeds.
        if (errno == ENOENT) return true;  // no file: the environment alone decides
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
    } else {
        error = RefusalOfSettingsFile(path, info, rules);
    }
    char buffer[4096];
    ssize_t got = 0;
    while (error.empty() && (got = read(fd, buffer, sizeof buffer)) != 0) {
        // An interrupted read leaves error empty, so the loop condition reads again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = "cannot read " + path + ": " + std::strerror(errno);
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return error.empty();
}

bool IsKnownName(const SettingsFileRules& rules, const std::string& name) {
    return std::find(rules.names.begin(), rules.names.end(), name) != rules.names.end();
}

}  // namespace

std::string JoinedNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

bool ReadSettingsFile(const std::string& path, const SettingsFileRules& rules,
                      std::map<std::string, std::string>& values, std::string& error) {
    std::string contents;
    if (!ReadCheckedFile(path, rules, contents, error)) return false;
    std::istringstream file(contents);
    std::string line;
    for (int lineNumber = 1; std::getline(file, line); lineNumber++) {
        std::string text = Trim(line);
        // Only a '#' that starts the trimmed line makes a comment; after a value it belongs to the
        // value.
        if (text.empty() || text[0] == '#') continue;
        size_t equals = text.find('=');
        // Without '=', equals is npos and the name is the whole line, which the next test rejects.
        std::string name = Trim(text.substr(0, equals));
        if (equals == std::string::npos || !IsKnownName(rules, name)) {
            error = path + " line " + std::to_string(lineNumber) + ": expected one of the settings " +
                    JoinedNames(rules.names) + " as NAME=VALUE";
            return false;
        }
        // Only the first '=' divides the line: "A = b=c" sets A to "b=c". A later line with the
        // same name replaces the earlier value, and nothing after '=' gives an empty one.
        values[name] = Trim(text.substr(equals + 1));
    }
    return true;
}
