/*
 * Hashes a text followed by a salt with SHA-1 and spells the digest in hexadecimal.
 * ResultsFileChecksum fetches the build's salt and passes it to SaltedResultsFileChecksum, which
 * formats through HumanReadableChecksum.
 */
#include "results/Checksum.h"

#include <cryptopp/sha.h>

#include <algorithm>
#include <cstdio>

char* HumanReadableChecksum(const BYTE* checksumBuffer, UINT checksumLen, char* stringBuffer, size_t strLen,
                            BOOL uppercase) {
    if (strLen < 2 * static_cast<size_t>(checksumLen) + 1) return stringBuffer;
    const char* format = uppercase ? "%02X" : "%02x";
    // Each call writes two digits and a NUL that the next call overwrites, hence the size of 3.
    for (UINT i = 0; i < checksumLen; i++) std::snprintf(stringBuffer + 2 * i, 3, format, checksumBuffer[i]);
    // Needed when checksumLen is 0, as the loop then writes nothing.
    stringBuffer[2 * static_cast<size_t>(checksumLen)] = '\0';
    return stringBuffer;
}

std::string ResultsFileChecksum(const char* text, size_t length) {
    std::string salt = vgc23eu48cfjtzcb();
    std::string checksum = SaltedResultsFileChecksum(text, length, salt);
    // Overwrite before release so the salt does not linger in freed memory.
    std::fill(salt.begin(), salt.end(), '\0');
    salt.clear();
    return checksum;
}

std::string SaltedResultsFileChecksum(const char* text, size_t length, const std::string& salt) {
    CryptoPP::SHA1 digest;
    digest.Update(reinterpret_cast<const CryptoPP::byte*>(text), length);
    // Hashed as if appended to the text, so the order of the two updates matters.
    digest.Update(reinterpret_cast<const CryptoPP::byte*>(salt.data()), salt.size());
    BYTE hash[CryptoPP::SHA1::DIGESTSIZE];
    digest.Final(hash);
    char hex[2 * CryptoPP::SHA1::DIGESTSIZE + 1];
    return HumanReadableChecksum(hash, sizeof hash, hex, sizeof hex, true);
}
