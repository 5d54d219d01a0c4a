/*
 * Builds the service's settings from the environment and an optional file, and checks them before
 * the service starts work. LoadServerSettings refuses unknown names, merges both sources, parses
 * the values, fills in defaults and applies the rules between settings. CheckServerFiles comes
 * after it, as it relies on those defaults; it tries the certificate, the directories and the
 * chart library, and creates the archive directory. Failures travel as a false return with one
 * line in `error`, and the first one ends the work. The remaining functions put loaded settings
 * into words for the operator.
 */
#include "server/settings/ServerSettings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

#include "common/SettingsFile.h"
#include "html/ChartLibrary.h"
#include "server/storage/ConnectionSetting.h"

namespace {

// A loopback address, so the default passes the rule in CheckCombination that plain HTTP needs
// one.
const char DEFAULT_LISTEN[] = "127.0.0.1:8080";
// Debian's chart library is about 200 KB; a file far larger is not one.
const off_t LARGEST_CHART_JS_BYTES = 8 * 1024 * 1024;
const size_t SALT_LENGTH = 128;
// The salt the build uses unless told otherwise: public in the source tree.
const char DEVELOPMENT_SALT[] =
#include "DevelopmentSalt.inc"
    ;

// One row per setting. The table decides which names the file and the environment may use, which
// values must be present and where a plain text value is stored.
struct SettingName {
    const char* name;
    std::string ServerSettings::*field;  // nullptr: read into a text first
    bool required;
};

const char LISTEN[] = "OMBRIX_SERVER_LISTEN";
const char UPLOADED[] = "OMBRIX_SERVER_UPLOADED";
const char THREADS[] = "OMBRIX_SERVER_THREADS";
const char THREADS_PER_CLIENT[] = "OMBRIX_SERVER_THREADS_PER_CLIENT";
const char CONNECTIONS_PER_CLIENT[] = "OMBRIX_SERVER_CONNECTIONS_PER_CLIENT";
const char CONNECTION_MEMORY[] = "OMBRIX_SERVER_CONNECTION_MEMORY";
const char SETTING_PREFIX[] = "OMBRIX_SERVER_";
// Unless set: the share of the threads one client may have.
const int THREADS_PER_CLIENT_DIVISOR = 4;

// The settings that are whole numbers, with their ranges.
struct NumberSetting {
    const char* name;
    int ServerSettings::*field;
    long lowest;
    long highest;
};

// A number setting needs a row here for its range and one in SETTING_NAMES, without which its name
// would be refused. The highest values all fit an int, which the cast in ParseNumber relies on.
const NumberSetting NUMBER_SETTINGS[] = {
    {THREADS, &ServerSettings::threads, 1, 1024},
    {THREADS_PER_CLIENT, &ServerSettings::threadsPerClient, 1, 1024},
    {CONNECTIONS_PER_CLIENT, &ServerSettings::connectionsPerClient, 1, 100000},
    {CONNECTION_MEMORY, &ServerSettings::connectionMemoryMiB, 1, 1024 * 1024},
};

// Rows with nullptr are picked out of the merged values later, by ParseListen, ParseNumbers and
// ParseUploaded.
const SettingName SETTING_NAMES[] = {
    {LISTEN, nullptr, false},
    {"OMBRIX_SERVER_CERT_FILE", &ServerSettings::certFile, false},
    {"OMBRIX_SERVER_KEY_FILE", &ServerSettings::keyFile, false},
    {"OMBRIX_SERVER_UPLOAD_DIR", &ServerSettings::uploadDirectory, true},
    {"OMBRIX_SERVER_DATA_DIR", &ServerSettings::dataDirectory, true},
    {"OMBRIX_SERVER_DATABASE", &ServerSettings::database, false},
    {"OMBRIX_SERVER_SALT", &ServerSettings::salt, true},
    {UPLOADED, nullptr, false},
    {THREADS, nullptr, false},
    {THREADS_PER_CLIENT, nullptr, false},
    {CONNECTIONS_PER_CLIENT, nullptr, false},
    {CONNECTION_MEMORY, nullptr, false},
    {"OMBRIX_SERVER_CHART_JS", &ServerSettings::chartJsFile, false},
};

SettingsFileRules ServerSettingsFileRules() {
    SettingsFileRules rules;
    // Taken from the table, so the file and the environment accept the same names;
    // CheckEnvironmentNames reads them from here.
    for (const SettingName& setting : SETTING_NAMES) rules.names.push_back(setting.name);
    rules.secret = "the checksum salt";
    rules.groupMayRead = true;
    rules.rootMayOwn = true;
    return rules;
}

// A name in the environment that looks like a setting and is none: refused
// as a line of the settings file naming it would be.
bool CheckEnvironmentNames(std::string& error) {
    std::vector<std::string> names = ServerSettingsFileRules().names;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; entry++) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        // sizeof counts the closing NUL, so 1 is taken off to compare the prefix's 14 characters.
        if (name.compare(0, sizeof SETTING_PREFIX - 1, SETTING_PREFIX) != 0) continue;
        if (std::find(names.begin(), names.end(), name) != names.end()) continue;
        error = "the environment sets " + name + ", which is not a setting: expected one of the settings " +
                JoinedNames(names);
        return false;
    }
    return true;
}

// Environment first, then the file.
std::map<std::string, std::string> MergedValues(const std::map<std::string, std::string>& fileValues) {
    std::map<std::string, std::string> values = fileValues;
    for (const SettingName& setting : SETTING_NAMES) {
        const char* fromEnvironment = std::getenv(setting.name);
        // A variable set to nothing counts as unset: the file's value stands, and the environment
        // cannot blank it.
        if (fromEnvironment != nullptr && *fromEnvironment != '\0') values[setting.name] = fromEnvironment;
    }
    return values;
}

// Splits at the last colon, so that an IPv6 address keeps its own: "[::1]:8080" gives the host
// "[::1]", stored as "::1" without brackets, and the port 8080.
bool ParseListen(const std::string& text, ServerSettings& settings, std::string& error) {
    size_t colon = text.rfind(':');
    // Set in advance for all the refusals below, and cleared once the value is accepted.
    error = std::string(LISTEN) + " must be ADDRESS:PORT with a port from 0 to 65535";
    // A colon in first place would leave an empty host, which is refused rather than read as every
    // address.
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    std::string port = text.substr(colon + 1);
    // With at most five digits the number cannot exceed 99999, so stoi cannot overflow and throw;
    // 70000 gets through here and is refused by the comparison below.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
    int number = std::stoi(port);
    if (number > 65535) return false;  // 0: any free port, announced at start
    settings.listenHost = host;
    settings.listenPort = number;
    error.clear();
    return true;
}

bool IsLoopbackAddress(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        uint32_t ip = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return ip >> 24 == 127;
    }
    // An address of another family counts as not loopback, which makes the caller refuse it.
    if (address->sa_family != AF_INET6) return false;
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&ip)) return true;
    return IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127;
}

std::string AddressText(const sockaddr* address) {
    // The question mark stays in the text if the conversion fails, so the message can still be
    // built.
    char text[INET6_ADDRSTRLEN] = "?";
    const void* ip = address->sa_family == AF_INET
                         ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                         : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    inet_ntop(address->sa_family, ip, text, sizeof text);
    return text;
}

// Whether `host` names loopback addresses only, by what it resolves to (as
// the server will when it listens), not by how it is written.
bool ListensOnLoopbackOnly(const std::string& host, std::string& error) {
    addrinfo hints{};
    // Asks for IPv4 and IPv6 alike, so a name that is loopback in one family and not in the other
    // is caught.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        error = std::string(LISTEN) + ": " + host + " cannot be resolved: " + gai_strerror(status);
        return false;
    }
    // Frees the list on every return below, including the one from inside the loop.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // One address outside loopback is enough to refuse the host, even when the others are
        // loopback.
        if (IsLoopbackAddress(entry->ai_addr)) continue;
        error = "without a certificate the server speaks plain HTTP, which it does only on a loopback address (" +
                host + " is " + AddressText(entry->ai_addr) + ", not one)";
        return false;
    }
    return true;
}

bool ParseNumber(const NumberSetting& setting, const std::string& text, ServerSettings& settings, std::string& error) {
    // No value given: the field keeps what a fresh ServerSettings holds.
    if (text.empty()) return true;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // `end` must have reached the end of the text, so "12x" is refused. A number too large for
    // long comes back as the largest long, which lies above every range in the table.
    if (*end != '\0' || value < setting.lowest || value > setting.highest) {
        error = std::string(setting.name) + " must be a whole number from " + std::to_string(setting.lowest) + " to " +
                std::to_string(setting.highest);
        return false;
    }
    settings.*(setting.field) = static_cast<int>(value);
    return true;
}

// The map is not const because looking up an absent name with [] adds it as an empty text, which
// ParseNumber takes as not set.
bool ParseNumbers(std::map<std::string, std::string>& values, ServerSettings& settings, std::string& error) {
    for (const NumberSetting& setting : NUMBER_SETTINGS) {
        if (!ParseNumber(setting, values[setting.name], settings, error)) return false;
    }
    // Done after the loop, when `threads` is final: 16 threads give 16 / 4 = 4 per client, while 2
    // give 0, which is raised to 1 so that a client gets a thread at all.
    if (values[THREADS_PER_CLIENT].empty()) {
        settings.threadsPerClient = std::max(1, settings.threads / THREADS_PER_CLIENT_DIVISOR);
    }
    // A rule between two values that each pass their own range: 8 per client with 4 threads is
    // refused here.
    if (settings.threadsPerClient > settings.threads) {
        error = std::string(THREADS_PER_CLIENT) + " must not be more than " + THREADS + " (" +
                std::to_string(settings.threads) + ")";
        return false;
    }
    return true;
}

bool ParseUploaded(const std::string& text, ServerSettings& settings, std::string& error) {
    // Archive and no value leave `archiveUploads` as a fresh ServerSettings has it; only remove
    // changes it.
    if (text.empty() || text == "archive") return true;
    if (text == "remove") {
        settings.archiveUploads = false;
        return true;
    }
    error = std::string(UPLOADED) + " must be archive or remove";
    return false;
}

bool SaltIsUsable(const std::string& salt) {
    if (salt.size() != SALT_LENGTH) return false;
    // The bytes are read as unsigned, so those above 127 compare as greater than '~' and fail.
    // Space lies below '!' and is refused as well.
    for (unsigned char c : salt) {
        if (c < '!' || c > '~') return false;
    }
    return true;
}

// The rules between settings.
bool CheckCombination(const ServerSettings& settings, std::string& error) {
    // True when exactly one of the two is set.
    if (settings.certFile.empty() != settings.keyFile.empty()) {
        error = "OMBRIX_SERVER_CERT_FILE and OMBRIX_SERVER_KEY_FILE go together: set both for HTTPS, or neither";
        return false;
    }
    // The host is resolved only when there is no certificate; with TLS the address may be any, and
    // no name lookup takes place here.
    if (!settings.UsesTls() && !ListensOnLoopbackOnly(settings.listenHost, error)) return false;
    if (!SaltIsUsable(settings.salt)) {
        error =
            "OMBRIX_SERVER_SALT must be the 128 printable characters the program was built with "
            "(OMBRIX_CHECKSUM_SALT)";
        return false;
    }
    return true;
}

// To be called straight after the failing call, since a later one may overwrite errno.
std::string ErrnoText() { return std::strerror(errno); }

// stat follows links, so a link to a directory passes. `access_mode` lists the rights the service
// needs there, and `setting` opens the message so the operator knows what to change.
bool IsDirectoryWith(const std::string& path, int access_mode, const char* setting, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = std::string(setting) + " " + path + ": " + ErrnoText();
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        error = std::string(setting) + " " + path + " is not a directory";
        return false;
    }
    // access judges by the real user id of the process, not the effective one.
    if (access(path.c_str(), access_mode) != 0) {
        error = std::string(setting) + " " + path + ": " + ErrnoText();
        return false;
    }
    return true;
}

// Reports the oldest error in OpenSSL's queue for this thread and drops the rest, so that a later
// failure is not explained by a leftover of this one.
std::string OpenSslError() {
    unsigned long code = ERR_get_error();
    char text[256] = "unknown error";
    if (code != 0) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

// A trial run: the context is loaded as a server would load it and freed on return, so a bad file
// shows up as a message at start.
bool CheckCertificate(const ServerSettings& settings, std::string& error) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context) {
        error = "TLS cannot be set up: " + OpenSslError();
        return false;
    }
    // The certificate goes in before the key, because the key is then compared with the
    // certificate already in the context.
    if (SSL_CTX_use_certificate_chain_file(context.get(), settings.certFile.c_str()) != 1) {
        error = "the certificate " + settings.certFile + " cannot be used: " + OpenSslError();
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(context.get(), settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        error = "the key " + settings.keyFile + " cannot be used with the certificate: " + OpenSslError();
        return false;
    }
    return true;
}

// The chart library is read whole at start: a regular file of sensible
// size, opened without blocking (a FIFO would wait for a writer forever).
bool CheckChartLibrary(const std::string& path, std::string& error) {
    const std::string setting = "OMBRIX_SERVER_CHART_JS " + path;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = setting + ": " + ErrnoText();
        return false;
    }
    struct stat info {};
    // Asked of the open descriptor, so the answer is about the very file that was opened. The
    // descriptor can be closed right after, as only `info` is used from here on.
    bool described = fstat(fd, &info) == 0;
    close(fd);
    std::string problem;
    if (!described || !S_ISREG(info.st_mode)) {
        problem = " is not a regular file";
    } else if (info.st_size == 0) {
        // Separate from the size limit, so that an empty file is refused too.
        problem = " is empty";
    } else if (info.st_size > LARGEST_CHART_JS_BYTES) {
        problem = " is larger than 8 MiB, which no chart library is";
    }
    if (!problem.empty()) error = setting + problem;
    return problem.empty();
}

// The path with links and dots resolved; empty when it does not exist.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : std::string();
}

// `inner` is `outer` or lies below it.
bool Within(const std::string& inner, const std::string& outer) {
    // The root needs its own case: adding a slash to it would make "//", which no resolved path
    // starts with.
    if (outer == "/") return true;
    // The added slash keeps neighbours apart: /srv/up2 starts with /srv/up but not with /srv/up/,
    // so it is not within it. Both paths must be resolved first, since they are compared as text.
    return inner == outer || inner.compare(0, outer.size() + 1, outer + "/") == 0;
}

// The FTP account writes into the upload directory: it must not reach the
// service's own files (the database, the archive), nor be the whole system.
struct LayoutRule {
    bool (*applies)(const std::string& upload, const std::string& data);
    const char* problem;
};

// The first rule that applies gives the message, so the order matters: Within is also true for
// equal paths, and the rule for the same directory must come before the two that use it.
const LayoutRule LAYOUT_RULES[] = {
    {[](const std::string& upload, const std::string&) { return upload == "/"; },
     "OMBRIX_SERVER_UPLOAD_DIR is the root directory"},
    {[](const std::string& upload, const std::string& data) { return upload == data; },
     "OMBRIX_SERVER_UPLOAD_DIR and OMBRIX_SERVER_DATA_DIR are the same directory"},
    {[](const std::string& upload, const std::string& data) { return Within(upload, data); },
     "OMBRIX_SERVER_UPLOAD_DIR is inside OMBRIX_SERVER_DATA_DIR"},
    {[](const std::string& upload, const std::string& data) { return Within(data, upload); },
     "OMBRIX_SERVER_DATA_DIR is inside OMBRIX_SERVER_UPLOAD_DIR"},
};

// The SQLite file's folder, for the same rule; empty for PostgreSQL.
std::string SqliteFolder(const std::string& database) {
    ParsedConnection parsed = ParseConnection(database);
    if (parsed.kind != ConnectionKind::Sqlite) return std::string();
    size_t slash = parsed.target.rfind('/');
    // Resolves the folder and not the file, which may not exist yet. A bare file name gives ".",
    // "/r.sqlite" gives "/", and "/var/db/r.sqlite" gives "/var/db".
    return RealPath(slash == std::string::npos ? "." : slash == 0 ? "/" : parsed.target.substr(0, slash));
}

// Directories that do not exist are left to the directory checks.
bool CheckLayout(const ServerSettings& settings, std::string& error) {
    std::string upload = RealPath(settings.uploadDirectory);
    std::string data = RealPath(settings.dataDirectory);
    if (upload.empty() || data.empty()) return true;
    const char* consequence = ": whoever uploads files could change the service's database or archive";
    for (const LayoutRule& rule : LAYOUT_RULES) {
        if (!rule.applies(upload, data)) continue;
        error = std::string(rule.problem) + " (" + upload + ", " + data + ")" + consequence;
        return false;
    }
    // OMBRIX_SERVER_DATABASE may name a file outside the data directory, which the rules above do
    // not cover.
    std::string sqlite = SqliteFolder(settings.database);
    if (!sqlite.empty() && Within(sqlite, upload)) {
        error = "the SQLite database of OMBRIX_SERVER_DATABASE lies inside OMBRIX_SERVER_UPLOAD_DIR (" + upload + ")" +
                consequence;
        return false;
    }
    return true;
}

}  // namespace

// Empty stands for no archive: CheckServerFiles then creates none, and PutAwayUploadedFile removes
// a file when given an empty directory.
std::string ServerSettings::ArchiveDirectory() const {
    return archiveUploads ? dataDirectory + "/archive" : std::string();
}

bool LoadServerSettings(const std::string& configFile, ServerSettings& settings, std::string& error) {
    // Starts from the defaults, so nothing from an earlier load remains in a reused object.
    settings = ServerSettings();
    if (!CheckEnvironmentNames(error)) return false;
    std::map<std::string, std::string> fileValues;
    // Without a file name the settings come from the environment alone; a file that is named has
    // to exist.
    if (!configFile.empty()) {
        if (access(configFile.c_str(), F_OK) != 0) {
            error = "cannot read " + configFile + ": " + ErrnoText();
            return false;
        }
        if (!ReadSettingsFile(configFile, ServerSettingsFileRules(), fileValues, error)) return false;
    }
    std::map<std::string, std::string> values = MergedValues(fileValues);
    std::string missing;
    for (const SettingName& setting : SETTING_NAMES) {
        const std::string& value = values[setting.name];
        // The length is given because the text holds a NUL: built from the plain literal, the set
        // would end before it and NUL characters would pass.
        if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            error = std::string(setting.name) + " contains a line break or NUL character; refusing to use it";
            return false;
        }
        // Missing names are gathered instead of returned one at a time, so a single message lists
        // all that is left to set.
        if (setting.required && value.empty()) missing += (missing.empty() ? "" : ", ") + std::string(setting.name);
        if (setting.field != nullptr) settings.*(setting.field) = value;
    }
    if (!missing.empty()) {
        error = "the service is not set up: " + missing +
                " missing (set them in the environment or in a file given "
                "with --config)";
        return false;
    }
    std::string listen = values[LISTEN].empty() ? DEFAULT_LISTEN : values[LISTEN];
    // Evaluation stops at the first parser that fails, so `error` holds that parser's message.
    if (!ParseListen(listen, settings, error) || !ParseNumbers(values, settings, error) ||
        !ParseUploaded(values[UPLOADED], settings, error)) {
        return false;
    }
    // Has to wait until the data directory is stored: /var/lib/app gives
    // sqlite:/var/lib/app/results.sqlite.
    if (settings.database.empty()) settings.database = "sqlite:" + settings.dataDirectory + "/results.sqlite";
    if (settings.chartJsFile.empty()) settings.chartJsFile = CHART_JS_PATH;
    return CheckCombination(settings, error);
}

// Expects settings that LoadServerSettings has accepted. Besides checking, it may create the
// archive directory.
bool CheckServerFiles(const ServerSettings& settings, std::string& error) {
    if (settings.UsesTls() && !CheckCertificate(settings, error)) return false;
    // Runs before anything is created, so a refused layout leaves no archive directory behind.
    if (!CheckLayout(settings, error)) return false;
    if (!IsDirectoryWith(settings.uploadDirectory, R_OK | W_OK | X_OK, "OMBRIX_SERVER_UPLOAD_DIR", error)) return false;
    if (!IsDirectoryWith(settings.dataDirectory, R_OK | W_OK | X_OK, "OMBRIX_SERVER_DATA_DIR", error)) return false;
    if (!CheckChartLibrary(settings.chartJsFile, error)) return false;
    std::string archive = settings.ArchiveDirectory();
    // A directory left by an earlier start is no failure. EEXIST also comes back for a plain file
    // of that name, which is why the result is checked again below.
    if (!archive.empty() && mkdir(archive.c_str(), 0750) != 0 && errno != EEXIST) {
        error = "cannot create the archive directory " + archive + ": " + ErrnoText();
        return false;
    }
    // Reading the archive is not demanded, only writing and entering it.
    return archive.empty() || IsDirectoryWith(archive, W_OK | X_OK, "archive directory", error);
}

// Warnings do not fail the load: the development salt passes the checks on length and characters,
// so it is reported here instead.
std::vector<std::string> ServerSettingsWarnings(const ServerSettings& settings) {
    std::vector<std::string> warnings;
    if (settings.salt == DEVELOPMENT_SALT) {
        warnings.push_back(
            "OMBRIX_SERVER_SALT is the development salt published with the source: anyone can sign results files "
            "this service accepts. Build the program with a salt of your own (OMBRIX_CHECKSUM_SALT) and set the "
            "same here.");
    }
    return warnings;
}

// Meant for display, so secrets are held back: the database goes through WithoutPassword and the
// salt is replaced by a fixed note.
std::string DescribeServerSettings(const ServerSettings& settings) {
    std::string text;
    auto line = [&text](const char* name, const std::string& value) {
        text += std::string(name) + " = " + value + "\n";
    };
    // The word loopback holds only for settings that passed CheckCombination, which refuses plain
    // HTTP on other addresses. The same check backs the 128 characters stated for the salt.
    line(LISTEN, settings.listenHost + ":" + std::to_string(settings.listenPort) +
                     (settings.UsesTls() ? " (HTTPS)" : " (plain HTTP, loopback)"));
    line("OMBRIX_SERVER_CERT_FILE", settings.certFile);
    line("OMBRIX_SERVER_KEY_FILE", settings.keyFile);
    line("OMBRIX_SERVER_UPLOAD_DIR", settings.uploadDirectory);
    line("OMBRIX_SERVER_DATA_DIR", settings.dataDirectory);
    line("OMBRIX_SERVER_DATABASE", WithoutPassword(settings.database));
    line("OMBRIX_SERVER_SALT", "(set, 128 characters)");
    line(UPLOADED, settings.archiveUploads ? "archive (to " + settings.ArchiveDirectory() + ")" : "remove");
    // Shows the values in effect, so a share per client that was worked out from the threads
    // appears as its number.
    for (const NumberSetting& setting : NUMBER_SETTINGS) line(setting.name, std::to_string(settings.*(setting.field)));
    line("OMBRIX_SERVER_CHART_JS", settings.chartJsFile);
    return text;
}
