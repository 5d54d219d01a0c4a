/*
 * Gathers the submission settings from environment variables and, where these leave a required one
 * unset, from a settings file under the home directory. Two tables tie each variable name to the
 * member it fills, so reading, merging, checking and the error texts loop over the same rows.
 * LoadSubmitSettings drives it all: environment first, then time-outs, then the file if needed,
 * and RefuseLineBreaks last, so that values from either source pass the same check.
 */
#include "submission/SubmitSettings.h"

#include <cstdlib>
#include <map>

#include "common/SettingsFile.h"

namespace {

struct SettingField {
    const char* name;
    std::string SubmitSettings::*field;
    bool required;
};

const SettingField SETTING_FIELDS[] = {
    {"OMBRIX_FTP_HOST", &SubmitSettings::ftpHost, true},         {"OMBRIX_FTP_USER", &SubmitSettings::ftpUser, true},
    {"OMBRIX_FTP_PASSWORD", &SubmitSettings::ftpPassword, true}, {"OMBRIX_WEB_HOST", &SubmitSettings::webHost, true},
    {"OMBRIX_CA_FILE", &SubmitSettings::caFile, false},
};

struct TimeoutField {
    const char* name;
    long SubmitSettings::*field;
};

const TimeoutField TIMEOUT_FIELDS[] = {
    {"OMBRIX_CONNECT_TIMEOUT", &SubmitSettings::connectTimeoutSeconds},
    {"OMBRIX_TRANSFER_TIMEOUT", &SubmitSettings::transferTimeoutSeconds},
};

// An unset variable and one set to nothing both come back as "", so an empty value counts as not
// given.
std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// It holds the FTP password, and whoever can change it chooses where the
// password is sent.
SettingsFileRules SubmitSettingsFileRules() {
    SettingsFileRules rules;
    // The names come from SETTING_FIELDS alone; the time-outs are not among them, being read from
    // the environment only.
    for (const SettingField& field : SETTING_FIELDS) rules.names.push_back(field.name);
    rules.secret = "the FTP password";
    return rules;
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
        // Unset leaves the default already in the struct.
        if (text.empty()) continue;
        char* end = nullptr;
        long seconds = std::strtol(text.c_str(), &end, 10);
        // Text left after the digits refuses "30s", and a text without digits stops at its first
        // character, so it is refused here too; "0" and "-5" fail the second test.
        if (*end != '\0' || seconds <= 0) {
            error = std::string(timeout.name) + " must be a whole number of seconds greater than 0";
            return false;
        }
        settings.*(timeout.field) = seconds;
    }
    return true;
}

}  // namespace

std::string SubmitSettingsFilePath() {
    std::string home = FromEnvironment("HOME");
    if (home.empty()) return std::string();
    return home + "/.config/ombrix/submit.conf";
}

bool LoadSubmitSettings(SubmitSettings& settings, std::string& error) {
    // Starting from a fresh struct drops values of an earlier load and puts the time-outs back to
    // their defaults.
    settings = SubmitSettings();
    bool environmentComplete = true;
    for (const SettingField& field : SETTING_FIELDS) {
        settings.*(field.field) = FromEnvironment(field.name);
        if (field.required && (settings.*(field.field)).empty()) environmentComplete = false;
    }
    if (!ReadTimeouts(settings, error)) return false;
    // With all required settings in the environment the file is not opened, so a machine without
    // one can still submit.
    if (environmentComplete) return RefuseLineBreaks(settings, error);

    // The environment wins over the file, setting by setting.
    std::map<std::string, std::string> fileValues;
    std::string path = SubmitSettingsFilePath();
    if (!path.empty() && !ReadSettingsFile(path, SubmitSettingsFileRules(), fileValues, error)) return false;
    std::string missing;
    for (const SettingField& field : SETTING_FIELDS) {
        std::string& value = settings.*(field.field);
        // A name the file lacks yields "" from the map, so a required one is still empty on the
        // next line and is listed as missing.
        if (value.empty()) value = fileValues[field.name];
        if (field.required && value.empty()) missing += (missing.empty() ? "" : ", ") + std::string(field.name);
    }
    if (missing.empty()) return RefuseLineBreaks(settings, error);
    error = "Results submission is not set up: " + missing + " missing (set them in the environment or in " +
            (path.empty() ? std::string("~/.config/ombrix/submit.conf") : path) + ")";
    return false;
}
