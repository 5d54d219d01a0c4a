#include "server/storage/ConnectionSecrets.h"

#include <cctype>

const char UNENCODED_PASSWORD[] =
    "the password in the database URI holds '@', '/', '?' or '#': write them percent-encoded (%40, %2F, %3F, %23)";

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void SkipSpaces(const std::string& text, size_t& at) {
    while (at < text.size() && IsSpace(text[at])) at++;
}

struct KeyValue {
    std::string keyword;
    std::string written;  // the value as it stands, without its quotes
    std::string value;    // unescaped
};

// One "keyword = value" from `at` (a value quoted with ' or bare up to a
// space, backslash escaping the next character); false at the end.
bool NextKeyValue(const std::string& text, size_t& at, KeyValue& pair) {
    SkipSpaces(text, at);
    if (at >= text.size()) return false;
    size_t start = at;
    while (at < text.size() && text[at] != '=' && !IsSpace(text[at])) at++;
    pair.keyword = text.substr(start, at - start);
    SkipSpaces(text, at);
    if (at < text.size() && text[at] == '=') at++;
    SkipSpaces(text, at);
    bool quoted = at < text.size() && text[at] == '\'';
    if (quoted) at++;
    start = at;
    pair.value.clear();
    for (; at < text.size() && (quoted ? text[at] != '\'' : !IsSpace(text[at])); at++) {
        if (text[at] == '\\' && at + 1 < text.size()) at++;
        pair.value += text[at];
    }
    pair.written = text.substr(start, at - start);
    if (quoted && at < text.size()) at++;
    return true;
}

// The user information up to the URI's last "@", when that is not in a
// parameter ("?user=name@example").
std::string CarelessUserInfo(const std::string& uri, size_t authorityStart) {
    size_t at = uri.rfind('@');
    if (at == std::string::npos || at < authorityStart) return std::string();
    std::string userInfo = uri.substr(authorityStart, at - authorityStart);
    return userInfo.find('=') == std::string::npos ? userInfo : std::string();
}

}  // namespace

std::vector<std::string> KeyValuePasswords(const std::string& text) {
    std::vector<std::string> passwords;
    size_t at = 0;
    KeyValue pair;
    while (NextKeyValue(text, at, pair)) {
        if (pair.keyword != "password" || pair.written.empty()) continue;
        passwords.push_back(pair.written);
        if (pair.value != pair.written) passwords.push_back(pair.value);
    }
    return passwords;
}

std::string CarelessUriPassword(const std::string& uri, size_t authorityStart) {
    std::string userInfo = CarelessUserInfo(uri, authorityStart);
    size_t colon = userInfo.find(':');
    return colon == std::string::npos ? std::string() : userInfo.substr(colon + 1);
}

bool HasUnencodedPassword(const std::string& uri, size_t authorityStart) {
    return CarelessUriPassword(uri, authorityStart).find_first_of("@/?#") != std::string::npos;
}
