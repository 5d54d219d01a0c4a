#pragma once
// Passwords a database connection setting may hold outside the URI form a
// careful writer uses: in a key-value setting ("host=... password=...
// dbname=..."), or in a URI whose password holds "@", "/", "?" or "#"
// unencoded, which its database client would split differently (taking
// part of the password for the host name, and saying so in its messages).

#include <cstddef>
#include <string>
#include <vector>

// Told when a URI's password holds such a character.
extern const char UNENCODED_PASSWORD[];

// The "password" values of a key-value setting, each as written (without
// its quotes) and, when that differs, unescaped.
std::vector<std::string> KeyValuePasswords(const std::string& text);

// The password of a URI read up to its last "@" (unless that one is in a
// parameter); empty when there is none. `authorityStart` is
// where the text after "scheme://" begins.
std::string CarelessUriPassword(const std::string& uri, size_t authorityStart);

// True when that password holds "@", "/", "?" or "#" unencoded.
bool HasUnencodedPassword(const std::string& uri, size_t authorityStart);
