#include "server/storage/ConnectionSetting.h"

#include <algorithm>
#include <cctype>

#include "server/storage/ConnectionSecrets.h"

namespace {
const std::string SQLITE_PREFIX = "sqlite:";
const char* const POSTGRES_SCHEMES[] = {"postgresql://", "postgres://"};

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

void AddSecret(std::vector<std::string>& secrets, const std::string& written) {
    if (written.empty()) return;
    secrets.push_back(written);
    std::string decoded = PercentDecoded(written);
    if (decoded != written && !decoded.empty()) secrets.push_back(decoded);
}

// The password of "scheme://user:password@host/..." and of "?password=...".
std::vector<std::string> UriSecrets(const std::string& uri, size_t authorityStart) {
    std::vector<std::string> secrets;
    size_t authorityEnd = uri.find_first_of("/?#", authorityStart);
    std::string authority = uri.substr(authorityStart, authorityEnd - authorityStart);
    size_t at = authority.rfind('@');
    std::string password;
    if (at != std::string::npos) {
        std::string userInfo = authority.substr(0, at);
        size_t colon = userInfo.find(':');
        if (colon != std::string::npos) AddSecret(secrets, password = userInfo.substr(colon + 1));
    }
    std::string careless = CarelessUriPassword(uri, authorityStart);
    if (careless != password) AddSecret(secrets, careless);
    size_t query = uri.find('?', authorityStart);
    while (query != std::string::npos) {
        size_t start = query + 1;
        size_t end = uri.find('&', start);
        std::string pair = uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (StartsWith(pair, "password=")) AddSecret(secrets, pair.substr(9));
        query = end;
    }
    return secrets;
}
}  // namespace

ParsedConnection ParseConnection(const std::string& connection) {
    ParsedConnection parsed;
    if (StartsWith(connection, SQLITE_PREFIX)) {
        parsed.kind = ConnectionKind::Sqlite;
        parsed.target = connection.substr(SQLITE_PREFIX.size());
        return parsed;
    }
    for (const char* scheme : POSTGRES_SCHEMES) {
        if (StartsWith(connection, scheme)) {
            parsed.kind = ConnectionKind::Postgres;
            parsed.target = connection;
            parsed.secrets = UriSecrets(connection, std::string(scheme).size());
            if (HasUnencodedPassword(connection, std::string(scheme).size())) parsed.problem = UNENCODED_PASSWORD;
            return parsed;
        }
    }
    // Not a form the service takes, but a password in it is still hidden.
    parsed.secrets = KeyValuePasswords(connection);
    size_t scheme = connection.find("://");
    if (scheme != std::string::npos) {
        std::vector<std::string> uri = UriSecrets(connection, scheme + 3);
        parsed.secrets.insert(parsed.secrets.end(), uri.begin(), uri.end());
    }
    return parsed;
}

std::string WithoutPassword(const std::string& connection) {
    return CleanMessage(connection, ParseConnection(connection).secrets);
}

std::string CleanMessage(const std::string& message, const std::vector<std::string>& secrets) {
    std::string cleaned = message;
    // The longest first: a shorter secret may be part of a longer one.
    std::vector<std::string> longestFirst = secrets;
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : longestFirst) {
        for (size_t at = cleaned.find(secret); at != std::string::npos; at = cleaned.find(secret, at + 3)) {
            cleaned.replace(at, secret.size(), "***");
        }
    }
    std::string oneLine;
    bool space = false;
    for (char c : cleaned) {
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            space = !oneLine.empty();
            continue;
        }
        if (space) oneLine += ' ';
        space = false;
        oneLine += c;
    }
    return oneLine;
}
