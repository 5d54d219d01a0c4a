#include "server/http/HttpConnection.h"

#include <algorithm>

#include "server/http/RequestLog.h"
#include "server/http/SecurityHeaders.h"

namespace {

using Clock = std::chrono::steady_clock;

const size_t READ_CHUNK = 4096;
// After the last reply: how long, and how much more, a closing connection
// reads and drops before it is closed.
const std::chrono::milliseconds LINGER{1000};
const size_t LINGER_BYTES = 256 * 1024;

struct ParseRefusal {
    http::error error;
    int status;
    const char* note;
};

const ParseRefusal PARSE_REFUSALS[] = {
    {http::error::header_limit, 431, "the header is too large"},
    {http::error::buffer_overflow, 431, "the header is too large"},
    {http::error::body_limit, 413, "the body is too large"},
};

// The status a parser error is answered with (400 when the table does not
// name it), with the note the log gets.
int RefusalOf(beast::error_code error, std::string& note) {
    for (const ParseRefusal& refusal : PARSE_REFUSALS) {
        if (error == refusal.error) {
            note = refusal.note;
            return refusal.status;
        }
    }
    note = "malformed request: " + error.message();
    return 400;
}

// 0 when the header is one this server takes, else the status to refuse it
// with and why. Body lengths a proxy could read otherwise than this server
// are refused: Content-Length twice, in two fields or as a list in one (the
// parser refuses it with Transfer-Encoding), a transfer coding other than
// plain chunked, or any transfer coding in an HTTP/1.0 request, whose
// framing RFC 9112 (6.1) has a server treat as faulty.
int CheckHeader(const http::request<http::string_body>& request, size_t mostFields, std::string& note) {
    size_t fields = 0, lengths = 0;
    for (const auto& field : request) {
        fields++;
        if (field.name() == http::field::content_length) {
            lengths += 1 + std::count(field.value().begin(), field.value().end(), ',');
        }
    }
    auto coding = request.find(http::field::transfer_encoding);
    if (fields > mostFields) {
        note = "more than " + std::to_string(mostFields) + " header fields";
        return 431;
    }
    if (lengths > 1) {
        note = "Content-Length given more than once";
        return 400;
    }
    if (coding != request.end() && request.version() < 11) {
        note = "Transfer-Encoding in an HTTP/1.0 request";
        return 400;
    }
    if (coding != request.end() && !beast::iequals(coding->value(), "chunked")) {
        note = "a transfer coding other than chunked";
        return 400;
    }
    return 0;
}

bool IsParseError(beast::error_code error) {
    return error.category() == http::make_error_code(http::error::bad_method).category();
}

// A client that closed its connection during its request is gone: there is
// no one to refuse.
bool ClientLeft(beast::error_code error) {
    return !IsParseError(error) || error == http::error::end_of_stream || error == http::error::partial_message;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The handler's answer; a handler that throws before it replies gets the
// service's 500, the cause logged (a reply already sent stays the one).
void Answer(const HttpService& service, const HttpRequest& request, const HttpReply& reply) {
    try {
        service.answer(request, reply);
        return;
    } catch (const std::exception& error) {
        LogServiceLine("the answer to " + request.method + " " + request.path + " failed: " + error.what());
    } catch (...) {
        LogServiceLine("the answer to " + request.method + " " + request.path + " failed");
    }
    HttpResponse response;
    service.refuse(500, request, response);
    reply(std::move(response));
}

}  // namespace

HttpConnection::HttpConnection(HttpConnectionHost& host, std::string client, std::string group)
    : mHost(host), mClient(std::move(client)), mGroup(std::move(group)) {}

HttpConnection::~HttpConnection() { mHost.Forget(this); }

FirstByteWait::FirstByteWait(HttpConnectionHost& host, std::string client, std::string group, Tcp::socket socket)
    : HttpConnection(host, std::move(client), std::move(group)), mSocket(std::move(socket)), mDeadline(host.Io()) {}

void FirstByteWait::Start() {
    mDeadline.expires_after(mHost.Limits().handshake);
    mDeadline.async_wait([self = shared_from_this()](beast::error_code error) {
        if (!error) self->Finish();
    });
    mSocket.async_wait(Tcp::socket::wait_read, [self = shared_from_this()](beast::error_code error) {
        if (self->mDone) return;
        if (error) return self->Finish();
        self->mDone = true;
        self->mDeadline.cancel();
        HttpConnectionHost& host = self->mHost;
        host.Adopt(std::make_shared<HttpStreamConnection<TlsStream>>(
            host, self->mClient, self->mGroup, TlsStream(std::move(self->mSocket), host.Tls())));
    });
}

void FirstByteWait::OnStop() { Finish(); }

void FirstByteWait::CloseNow() { Finish(); }

void FirstByteWait::Finish() {
    if (mDone) return;
    mDone = true;
    beast::error_code ignored;
    mSocket.close(ignored);
    mDeadline.cancel();
}

template <class Stream>
HttpStreamConnection<Stream>::HttpStreamConnection(HttpConnectionHost& host, std::string client, std::string group,
                                                   Stream stream)
    : HttpConnection(host, std::move(client), std::move(group)), mStream(std::move(stream)), mDeadline(host.Io()) {
    mBuffer.max_size(host.Limits().headerBytes + host.Limits().bodyBytes + READ_CHUNK);
}

template <class Stream>
void HttpStreamConnection<Stream>::Start() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        mPhase = Phase::Handshake;
        Arm(mHost.Limits().handshake);
        mStream.async_handshake(asio::ssl::stream_base::server,
                                [self = this->shared_from_this()](beast::error_code error) {
                                    if (self->mPhase == Phase::Closed) return;
                                    error ? self->Finish() : self->WaitForRequest();
                                });
    } else {
        WaitForRequest();
    }
}

template <class Stream>
void HttpStreamConnection<Stream>::OnStop() {
    beast::error_code ignored;
    bool nothingSent = mBuffer.size() == 0 && Socket().available(ignored) == 0;
    if (mPhase == Phase::Handshake) Finish();
    if (mPhase == Phase::Idle && nothingSent) CloseAfterRead();
}

template <class Stream>
void HttpStreamConnection<Stream>::CloseNow() {
    Finish();
}

template <class Stream>
void HttpStreamConnection<Stream>::Arm(std::chrono::milliseconds within) {
    mDeadline.expires_after(within);
    mDeadline.async_wait([self = this->shared_from_this()](beast::error_code error) {
        if (!error) self->OnDeadline();
    });
}

template <class Stream>
void HttpStreamConnection<Stream>::OnDeadline() {
    if (mPhase == Phase::Reading) {
        HttpRequest partial = WhatWasRead();
        RequestLogEntry entry{mClient,
                              partial.method,
                              partial.path,
                              408,
                              MillisecondsSince(mRequestStart),
                              "the request was not whole within its deadline; connection closed"};
        LogRequest(entry, HttpResponse());
    }
    // A kept-alive connection with no next request is closed as a reply
    // would close it; the rest (a handshake, a slow request, a reply not
    // taken, a close not answered) are cut.
    mPhase == Phase::Idle ? CloseAfterRead() : Finish();
}

template <class Stream>
void HttpStreamConnection<Stream>::WaitForRequest() {
    if (mHost.Stopping()) return Close();
    if (mBuffer.size() > 0) return ReadRequest();  // pipelined
    mBuffer.shrink_to_fit();                       // an idle connection holds no buffer
    mPhase = Phase::Idle;
    Arm(mHost.Limits().idle);
    mStream.async_read_some(mBuffer.prepare(READ_CHUNK),
                            [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
                                if (self->mPhase == Phase::Closed) return;
                                if (self->mCloseAfterRead) return self->Close();
                                if (error) return self->Finish();
                                self->mBuffer.commit(bytes);
                                self->ReadRequest();
                            });
}

template <class Stream>
void HttpStreamConnection<Stream>::ReadRequest() {
    mPhase = Phase::Reading;
    mRequestStart = Clock::now();
    Arm(mHost.Limits().request);
    mParser.emplace();
    mParser->header_limit(static_cast<std::uint32_t>(mHost.Limits().headerBytes));
    mParser->body_limit(mHost.Limits().bodyBytes);
    http::async_read(mStream, mBuffer, *mParser, [self = this->shared_from_this()](beast::error_code error, size_t) {
        if (self->mPhase != Phase::Closed) self->OnRequest(error);
    });
}

template <class Stream>
void HttpStreamConnection<Stream>::OnRequest(beast::error_code error) {
    std::string note;
    if (error && ClientLeft(error)) return Finish();
    if (error) return Refuse(RefusalOf(error, note), note);
    const auto& message = mParser->get();
    int refusal = CheckHeader(message, mHost.Limits().headerFields, note);
    if (refusal != 0) return Refuse(refusal, note);
    HttpRequest request;
    request.client = mClient;
    request.clientGroup = mGroup;
    request.method = std::string(message.method_string());
    if (!ParseTarget(std::string(message.target()), request)) return Refuse(400, "not a path: a target without '/'");
    mHead = message.method() == http::verb::head;
    mKeepAlive = message.keep_alive();
    Handle(std::move(request));
}

template <class Stream>
void HttpStreamConnection<Stream>::Handle(HttpRequest request) {
    mPhase = Phase::Handling;
    mDeadline.cancel();
    mHost.BeginService(mGroup, [self = this->shared_from_this(), request = std::move(request)]() mutable {
        self->Serve(std::move(request));
    });
}

template <class Stream>
void HttpStreamConnection<Stream>::Serve(HttpRequest request) {
    mInService = true;
    if (mPhase == Phase::Closed) return EndService();
    const HttpService& service = mHost.Service();
    mHost.Hand(mGroup, [&service, request = std::move(request), reply = Replier()] { Answer(service, request, reply); });
}

template <class Stream>
void HttpStreamConnection<Stream>::EndService() {
    if (!mInService) return;
    mInService = false;
    mHost.EndService(mGroup);
}

// The reply's way back to the I/O thread. Until it is sent or dropped it
// holds the connection and keeps the I/O thread running (the server's Run
// does not return under a handler); the connection is let go on the I/O
// thread, whichever thread drops the last copy.
template <class Stream>
HttpReply HttpStreamConnection<Stream>::Replier() {
    using Self = HttpStreamConnection<Stream>;
    struct Pending {
        Pending(std::shared_ptr<Self> to, asio::io_context& io) : connection(std::move(to)), running(io.get_executor()) {}
        ~Pending() {
            asio::post(running.get_executor(), [gone = std::move(connection)] {});
        }
        std::shared_ptr<Self> connection;
        asio::executor_work_guard<asio::io_context::executor_type> running;
        std::atomic<bool> sent{false};
    };
    auto pending = std::make_shared<Pending>(this->shared_from_this(), mHost.Io());
    return [pending](HttpResponse response) {
        if (pending->sent.exchange(true)) return;
        asio::post(pending->running.get_executor(),
                   [self = pending->connection, response = std::move(response)]() mutable {
                       self->Reply(std::move(response), std::string());
                   });
    };
}

template <class Stream>
void HttpStreamConnection<Stream>::Refuse(int status, const std::string& note) {
    HttpResponse response;
    mHost.Service().refuse(status, WhatWasRead(), response);
    mKeepAlive = false;
    mHead = mParser && mParser->is_header_done() && mParser->get().method() == http::verb::head;
    Reply(std::move(response), note);
}

template <class Stream>
void HttpStreamConnection<Stream>::Reply(HttpResponse response, const std::string& note) {
    if (mPhase == Phase::Closed) return;  // the stop deadline passed meanwhile
    AddSecurityHeaders(response);
    HttpRequest request = WhatWasRead();
    LogRequest({mClient, request.method, request.path, response.status, MillisecondsSince(mRequestStart), note},
               response);
    bool keepAlive = mKeepAlive && !mHost.Stopping();
    mReply = {};
    mReply.version(mParser && mParser->is_header_done() ? mParser->get().version() : 11);
    mReply.result(static_cast<unsigned>(response.status));
    if (!response.contentType.empty()) mReply.set(http::field::content_type, response.contentType);
    for (const auto& header : response.headers) mReply.set(header.first, header.second);
    std::shared_ptr<const std::string> body =
        response.sharedBody ? std::move(response.sharedBody) : std::make_shared<const std::string>(std::move(response.body));
    mReply.content_length(body->size());
    if (!mHead) mReply.body() = std::move(body);
    mReply.keep_alive(keepAlive);
    mKeepAlive = keepAlive;
    mPhase = Phase::Writing;
    Arm(mHost.Limits().write);
    http::async_write(mStream, mReply, [self = this->shared_from_this()](beast::error_code error, size_t) {
        if (self->mPhase != Phase::Closed) self->OnWritten(error);
    });
}

template <class Stream>
void HttpStreamConnection<Stream>::OnWritten(beast::error_code error) {
    mReply = {};
    EndService();
    if (error) return Finish();
    mKeepAlive ? WaitForRequest() : Close();
}

template <class Stream>
void HttpStreamConnection<Stream>::Close() {
    mPhase = Phase::Closing;
    mCloseAfterRead = false;
    Arm(LINGER);
    if constexpr (std::is_same_v<Stream, TlsStream>) return EndTls();
    beast::error_code ignored;
    Socket().shutdown(Tcp::socket::shutdown_send, ignored);
    Drain();
}

// Closes a connection whose read is under way: the read is cancelled and
// its end closes the connection.
template <class Stream>
void HttpStreamConnection<Stream>::CloseAfterRead() {
    if (mCloseAfterRead) return;
    mCloseAfterRead = true;
    beast::error_code ignored;
    Socket().cancel(ignored);
}

// TLS ends with close_notify, so the client can tell a whole reply from one
// cut off; the client's own close_notify, its close or the linger deadline
// ends the wait for it (records it sends meanwhile are dropped).
template <class Stream>
void HttpStreamConnection<Stream>::EndTls() {
    if constexpr (std::is_same_v<Stream, TlsStream>) {
        mStream.async_shutdown([self = this->shared_from_this()](beast::error_code error) {
            if (self->mPhase == Phase::Closed) return;
            if (error) return self->Finish();
            beast::error_code ignored;
            self->Socket().shutdown(Tcp::socket::shutdown_send, ignored);
            self->Drain();
        });
    }
}

template <class Stream>
void HttpStreamConnection<Stream>::Drain() {
    Socket().async_read_some(asio::buffer(mDrainBuffer),
                             [self = this->shared_from_this()](beast::error_code error, size_t bytes) {
                                 self->mDrained += bytes;
                                 if (self->mPhase == Phase::Closed) return;
                                 if (error || self->mDrained > LINGER_BYTES) return self->Finish();
                                 self->Drain();
                             });
}

template <class Stream>
void HttpStreamConnection<Stream>::Finish() {
    if (mPhase == Phase::Closed) return;
    mPhase = Phase::Closed;
    beast::error_code ignored;
    Socket().close(ignored);
    mDeadline.cancel();
    EndService();
}

template <class Stream>
HttpRequest HttpStreamConnection<Stream>::WhatWasRead() const {
    HttpRequest request;
    request.client = mClient;
    request.method = request.path = "-";
    if (!mParser || !mParser->is_header_done()) return request;
    const auto& message = mParser->get();
    request.method = std::string(message.method_string());
    if (!ParseTarget(std::string(message.target()), request)) request.path = "-";
    return request;
}

template class HttpStreamConnection<Tcp::socket>;
template class HttpStreamConnection<TlsStream>;
