#pragma once
// One client connection of the HTTP layer (HttpServer.h), plain or TLS, and
// what it shares with the server that accepted it. Everything here runs on
// the server's one I/O thread, except the handler, which runs on a worker
// and hands its reply back to that thread.
//
// A connection goes: (TLS handshake) -> idle, waiting for a request's first
// byte -> reading the request whole -> handled on a worker -> writing the
// reply -> idle again, or closing. One deadline timer covers whichever phase
// it is in; closing sends what remains (and TLS's close_notify), then reads
// and drops what the client still sends for a moment, so a refusal is not
// lost to a reset.

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/http/HttpServer.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using Tcp = asio::ip::tcp;
using TlsStream = asio::ssl::stream<Tcp::socket>;

class HttpConnection;

// A reply's body as Beast writes it: text shared with whatever else holds it
// (a cached reply sent on many connections at once is one copy).
struct SharedTextBody {
    using value_type = std::shared_ptr<const std::string>;

    static std::uint64_t size(const value_type& body) { return body ? body->size() : 0; }

    class writer {
    public:
        using const_buffers_type = asio::const_buffer;
        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields>&, const value_type& body) : mBody(body) {}
        void init(beast::error_code& error) { error = {}; }
        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code& error) {
            error = {};
            if (!mBody || mBody->empty()) return boost::none;
            return {{asio::const_buffer(mBody->data(), mBody->size()), false}};
        }

    private:
        const value_type& mBody;
    };
};

// The server as its connections see it; used on the I/O thread only.
class HttpConnectionHost {
public:
    virtual ~HttpConnectionHost() = default;
    virtual asio::io_context& Io() = 0;
    virtual const HttpLimits& Limits() const = 0;
    virtual const HttpService& Service() const = 0;
    virtual asio::ssl::context& Tls() = 0;
    // A request read whole begins its service (`begin` runs, on this
    // thread) once its client has fewer than its share of requests in
    // service; EndService when its reply has been written or dropped.
    virtual void BeginService(const std::string& group, std::function<void()> begin) = 0;
    virtual void EndService(const std::string& group) = 0;
    // To a worker, in `group`'s turn.
    virtual void Hand(const std::string& group, std::function<void()> job) = 0;
    virtual bool Stopping() const = 0;
    // A connection made of another one (its first byte came): counted from
    // now on and started.
    virtual void Adopt(std::shared_ptr<HttpConnection> connection) = 0;
    virtual void Forget(HttpConnection* connection) = 0;  // at the connection's end
};

class HttpConnection {
public:
    HttpConnection(HttpConnectionHost& host, std::string client, std::string group);
    virtual ~HttpConnection();
    virtual void Start() = 0;
    // The server stops: an idle connection closes now, one with a request
    // under way finishes it.
    virtual void OnStop() = 0;
    // The stop deadline passed.
    virtual void CloseNow() = 0;
    const std::string& Client() const { return mClient; }
    const std::string& Group() const { return mGroup; }

protected:
    HttpConnectionHost& mHost;
    std::string mClient;  // the peer's address
    std::string mGroup;   // ClientGroup of it
};

// A TLS connection before its client's first byte: a bare socket, so that
// a connection that says nothing holds no TLS state (a TLS stream with its
// buffers and OpenSSL's state is some 80 KiB). Its first byte within the
// handshake deadline turns it into an HttpStreamConnection<TlsStream>;
// silence closes it.
class FirstByteWait : public HttpConnection, public std::enable_shared_from_this<FirstByteWait> {
public:
    FirstByteWait(HttpConnectionHost& host, std::string client, std::string group, Tcp::socket socket);
    void Start() override;
    void OnStop() override;
    void CloseNow() override;

private:
    void Finish();

    Tcp::socket mSocket;
    asio::steady_timer mDeadline;
    bool mDone = false;
};

// A connection over `Stream`: a TCP socket, or TLS over one.
template <class Stream>
class HttpStreamConnection : public HttpConnection, public std::enable_shared_from_this<HttpStreamConnection<Stream>> {
public:
    HttpStreamConnection(HttpConnectionHost& host, std::string client, std::string group, Stream stream);
    void Start() override;
    void OnStop() override;
    void CloseNow() override;

private:
    enum class Phase { Handshake, Idle, Reading, Handling, Writing, Closing, Closed };

    Tcp::socket& Socket() { return beast::get_lowest_layer(mStream); }
    void Arm(std::chrono::milliseconds within);
    void OnDeadline();
    void WaitForRequest();
    void ReadRequest();
    void OnRequest(beast::error_code error);
    void Handle(HttpRequest request);
    void Serve(HttpRequest request);
    void EndService();
    HttpReply Replier();
    void Refuse(int status, const std::string& note);
    void Reply(HttpResponse response, const std::string& note);
    void OnWritten(beast::error_code error);
    void Close();
    void CloseAfterRead();
    void EndTls();
    void Drain();
    void Finish();
    HttpRequest WhatWasRead() const;

    Stream mStream;
    Phase mPhase = Phase::Idle;
    asio::steady_timer mDeadline;
    beast::flat_buffer mBuffer;
    std::optional<http::request_parser<http::string_body>> mParser;
    http::response<SharedTextBody> mReply;
    std::chrono::steady_clock::time_point mRequestStart;
    bool mKeepAlive = false;
    bool mHead = false;
    bool mCloseAfterRead = false;  // a read under way was cancelled so as to close
    bool mInService = false;       // counted in its client's requests in service
    size_t mDrained = 0;
    std::array<char, 4096> mDrainBuffer{};
};
