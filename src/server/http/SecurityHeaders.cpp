#include "server/http/SecurityHeaders.h"

namespace {

struct Header {
    const char* name;
    const char* value;
};

const Header SECURITY_HEADERS[] = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
     "img-src 'self' data:; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

}  // namespace

void AddSecurityHeaders(HttpResponse& response) {
    for (const Header& header : SECURITY_HEADERS) response.SetHeader(header.name, header.value);
}
