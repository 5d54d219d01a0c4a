#pragma once
// The salted SHA-1 that ends every results file, and its hexadecimal form.

#include <cstddef>
#include <string>

#include "common/Common.h"

// Two hexadecimal digits per byte, most significant first, NUL-terminated.
// Writes nothing when strLen < 2 * checksumLen + 1. Returns stringBuffer.
char* HumanReadableChecksum(const BYTE* checksumBuffer, UINT checksumLen, char* stringBuffer, size_t strLen,
                            BOOL uppercase);

// SHA-1 of the text followed by the build's salt, as 40 upper-case digits.
std::string ResultsFileChecksum(const char* text, size_t length);

// The same with the salt given: the results service checks files with the
// salt of its settings, which must be the program's.
std::string SaltedResultsFileChecksum(const char* text, size_t length, const std::string& salt);

// The salt supplier: the build's fixed salt text. Callers wipe their copy
// as soon as it has been hashed.
std::string vgc23eu48cfjtzcb();
