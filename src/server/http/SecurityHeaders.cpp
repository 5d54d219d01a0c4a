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

void AddSecurityHeaders(httplib::Response& response) {
    for (const Header& header : SECURITY_HEADERS) response.set_header(header.name, header.value);
}

}  // namespace

void InstallSecurityHeaders(httplib::Server& server) {
    server.set_post_routing_handler(
        [](const httplib::Request&, httplib::Response& response) { AddSecurityHeaders(response); });
}
