#include "server/http/SecurityHeaders.h"

#include <openssl/evp.h>

#include <cstring>

#include "html/Charts.h"

namespace {

struct Header {
    const char* name;
    const char* value;
};

const Header SECURITY_HEADERS[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// "'sha256-...'": the source a policy names an inline script by.
std::string ScriptHash(const char* script) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(script, std::strlen(script), digest, &length, EVP_sha256(), nullptr);
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), static_cast<size_t>(written)) + "'";
}

// Scripts from this server only, and inline only the charts' drawing code,
// by its hash: a script that found its way into a page some other way does
// not run. The pages' small styles stay inline.
const std::string& ContentSecurityPolicy() {
    static const std::string policy = "default-src 'self'; script-src 'self' " + ScriptHash(ChartDrawingScript()) +
                                      "; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
                                      "frame-ancestors 'none'";
    return policy;
}

}  // namespace

void AddSecurityHeaders(HttpResponse& response) {
    response.SetHeader("Content-Security-Policy", ContentSecurityPolicy());
    for (const Header& header : SECURITY_HEADERS) response.SetHeader(header.name, header.value);
}
