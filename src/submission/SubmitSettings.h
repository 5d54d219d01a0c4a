#pragma once
// Where results are submitted: the FTP account and the results web host. Nothing
// is built in. Each setting comes from the environment or, failing that, from
// ~/.config/ombrix/submit.conf (lines KEY=VALUE with the same names, '#'
// comments), which must be a regular file of the user's own that group and
// others can neither read nor change, since it holds the FTP password. No
// value may hold a line break or NUL.
//
//   OMBRIX_FTP_HOST      FTP server, host or host:port
//   OMBRIX_FTP_USER      FTP user name
//   OMBRIX_FTP_PASSWORD  FTP password
//   OMBRIX_WEB_HOST      results web host (HTTPS), host or host:port
//   OMBRIX_CA_FILE       optional: CA certificates for HTTPS and FTP over TLS
//
// Environment only, for diagnosis and tests: OMBRIX_CONNECT_TIMEOUT (default
// 30) and OMBRIX_TRANSFER_TIMEOUT (default 300), whole seconds.

#include <string>

struct SubmitSettings {
    std::string ftpHost;
    std::string ftpUser;
    std::string ftpPassword;
    std::string webHost;
    std::string caFile;  // empty: the system's CA certificates
    long connectTimeoutSeconds = 30;
    long transferTimeoutSeconds = 300;
};

// True when every required setting is present. Otherwise false with a message
// for the user in error; settings then holds whatever could be read.
bool LoadSubmitSettings(SubmitSettings& settings, std::string& error);

// The settings file's path (empty when no home directory is known).
std::string SubmitSettingsFilePath();
