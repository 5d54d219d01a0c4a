#pragma once
// The server's own view of one HTTP exchange, all the service's handlers
// see: a request read whole (its method, its path and query fields decoded,
// the client's address) and the reply they fill (status, content type,
// body, further headers). Only the HTTP layer (HttpServer) knows the wire.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct HttpRequest {
    std::string method;
    std::string path;                                        // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;  // decoded fields, in order
    std::string client;                                      // the peer's address
    std::string clientGroup;                                 // as the limits count it (ClientGroup.h)

    // The first value of a query field, or "" when there is none.
    std::string Param(const std::string& name) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type and Content-Length
    // A body shared with other replies (a cached one), sent instead of
    // `body` when set.
    std::shared_ptr<const std::string> sharedBody;

    void Set(int newStatus, std::string newBody, const std::string& newContentType);
    void SetShared(int newStatus, std::shared_ptr<const std::string> newBody, const std::string& newContentType);
    // Sets a header, replacing one of the same name (names compared as written).
    void SetHeader(const std::string& name, const std::string& value);
    // Its value, or "" when it is not set.
    std::string Header(const std::string& name) const;
};

// Fills `request`'s path and query from a request target ("/path?a=1&b=2"):
// %XX decoded everywhere, '+' as a space in the query. False for a target
// that does not start with '/' (the only form this server takes).
bool ParseTarget(const std::string& target, HttpRequest& request);

// Sends the reply to one request: from any thread, now or later. Only its
// first call counts; a reply never sent (dropped when the server stops)
// leaves the connection to the stop.
using HttpReply = std::function<void(HttpResponse)>;

// What the HTTP layer asks of the service:
// - answer: a request read whole, on a worker; the handler replies through
//   `reply`, there or from work it hands elsewhere (it may throw before it
//   replies: the layer then answers 500);
// - refuse: the reply to a request the layer refused itself, `status` set
//   (the request holds what could be read of it);
// - abandon (optional): the stop deadline has passed, so work the service
//   handed elsewhere and has not begun is dropped; called on the layer's
//   connection thread.
struct HttpService {
    std::function<void(const HttpRequest&, HttpReply)> answer;
    std::function<void(int status, const HttpRequest&, HttpResponse&)> refuse;
    std::function<void()> abandon;
};
