#pragma once
// The headers every reply of the service carries, whatever made it (a page,
// JSON, the registration's text, the chart library, a refusal of the HTTP
// layer): scripts, styles and images from this server only (the pages' own
// small styles inline, and of inline scripts only the charts' drawing code,
// named by its hash), no framing by other sites, no guessing of content
// types, and no display address handed to other sites as a referrer.

#include "server/http/HttpMessage.h"

// Adds them to `response`; the HTTP layer calls it as the last step before
// any reply is written.
void AddSecurityHeaders(HttpResponse& response);
