#pragma once
// The headers every reply of the service carries, whatever made it (a page,
// JSON, the registration's text, the chart library, a refusal): scripts,
// styles and images from this server only (the pages' own small scripts
// and styles inline), no framing by other sites, no guessing of content
// types, and no display address handed to other sites as a referrer.

#include <httplib.h>

// Makes `server` add them to every reply it sends, as the last step before
// the reply is written.
void InstallSecurityHeaders(httplib::Server& server);
