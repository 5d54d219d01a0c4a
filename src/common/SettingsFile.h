#pragma once
// A settings file of NAME=VALUE lines ('#' starts a comment line) that holds
// a secret, read only when nobody but its owner can change it. The program's
// submission settings and the results service's settings both use it.

#include <map>
#include <string>
#include <vector>

struct SettingsFileRules {
    std::vector<std::string> names;  // the settings a line may set
    std::string secret;              // what it holds, for the refusals: "the FTP password"
    bool groupMayRead = false;       // a service's file may be shared with its group
    bool rootMayOwn = false;         // a service's file may belong to root
};

// Reads `path` into `values`. A missing file is no error (values stay
// empty). A file in another's hands, one that is not a regular file (a FIFO
// is refused without blocking), an unreadable one or a line that is not
// one of the names: false with a one-line reason.
bool ReadSettingsFile(const std::string& path, const SettingsFileRules& rules,
                      std::map<std::string, std::string>& values, std::string& error);

// "A, B, C": the names, for messages.
std::string JoinedNames(const std::vector<std::string>& names);
