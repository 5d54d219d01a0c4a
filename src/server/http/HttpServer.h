#pragma once
// The HTTP/1.1 layer under the service, plain or TLS, event-driven on
// Boost.Asio and Boost.Beast: one thread reads and writes every connection
// and a pool of workers runs the handlers, so an idle or slow connection
// costs a socket, never a worker. For every client it enforces:
//
// - deadlines: a TLS handshake, the wait for a request's first byte on a
//   kept-alive connection, the whole request (header and body) from its
//   first byte, and the writing of a reply; a connection past one is closed;
// - limits: connections per client (an IPv4 address, an IPv6 /64) and in
//   all, the latter from a memory budget (those over are closed at once,
//   the first of each stretch logged), the header's size (431), its number
//   of fields (431), the body's size (413); conflicting or repeated body
//   lengths and other malformed requests get 400, and the connection is
//   closed after any of these refusals;
// - fairness: the handlers run on a WorkerPool that shares the workers out
//   between clients (at most `workersPerClient` each, the least served
//   first, the last `workersKeptForLight` for light clients); a TLS connection holds no TLS state until its first byte, and
//   memory freed by a burst of connections goes back to the system;
// - pipelined requests answered one after the other, in order; a reply to
//   HEAD without its body; Range headers ignored (the whole body, 200);
// - a handler that throws: 500 from the service's refusal, the cause in the
//   log and never in the reply.
//
// Stopping (Stop(), from any thread, for instance a signal's): no new
// connections; idle ones are closed at once; requests under way are read,
// answered and their connections closed; when the stop deadline passes every
// connection still open is closed and the requests whose handling has not
// begun are dropped (here and, through HttpService::abandon, the service's
// own queues). Run() returns once the connections are gone and every
// handler begun has ended.

#include <chrono>
#include <memory>
#include <string>

#include "server/http/HttpMessage.h"

struct HttpLimits {
    std::chrono::milliseconds handshake{std::chrono::seconds(10)};
    std::chrono::milliseconds idle{std::chrono::seconds(5)};      // before a request's first byte
    std::chrono::milliseconds request{std::chrono::seconds(10)};  // from its first byte to its last
    std::chrono::milliseconds write{std::chrono::seconds(30)};    // one reply
    std::chrono::milliseconds stop{std::chrono::seconds(5)};      // from Stop() to the last connection closed
    size_t headerBytes = 16 * 1024;
    size_t headerFields = 100;
    size_t bodyBytes = 64 * 1024;
    int connectionsPerClient = 32;
    int connections = 1000;  // in all, at most (the descriptors the process may hold)
    // What the open connections may take, in all: each is counted at what
    // one of its kind holds between requests (a TLS one from its first
    // byte on, about 70 KiB; a plain one or a TLS one yet silent, a few).
    size_t connectionMemory = 256u * 1024 * 1024;
    int workers = 16;
    int workersPerClient = 4;
    int workersKeptForLight = 4;  // see WorkerPool
};

// What a connection is counted at against HttpLimits::connectionMemory.
extern const size_t SILENT_CONNECTION_BYTES;
extern const size_t PLAIN_CONNECTION_BYTES;
extern const size_t TLS_CONNECTION_BYTES;

class HttpServer {
public:
    HttpServer(const HttpLimits& limits, HttpService service);
    ~HttpServer();

    // Speaks TLS with this PEM certificate chain and key; false with the reason.
    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string& error);
    // Binds to host:port and listens (port 0: any free one, set in `port`);
    // false with the reason.
    bool Listen(const std::string& host, int& port, std::string& error);
    // Serves until Stop() has been called and the stop has finished.
    void Run();
    // Begins the stop; safe from any thread, and more than once.
    void Stop();

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

private:
    class Engine;
    std::unique_ptr<Engine> mEngine;
};
