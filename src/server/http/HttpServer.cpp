#include "server/http/HttpServer.h"

#include <malloc.h>
#include <openssl/ssl.h>

#include <deque>
#include <map>
#include <vector>

#include "server/http/ClientGroup.h"
#include "server/http/HttpConnection.h"
#include "server/http/RequestLog.h"
#include "server/http/WorkerPool.h"

// Measured on x86_64 with OpenSSL 3.0 and Boost 1.74
// (bench/server/connection_memory.py: 81, 13 and 1 KiB with a request under
// way), rounded up: a TLS connection holds the TLS stream's buffers (Asio's
// two 17 KiB records, the 17 KiB each way of the pair of memory BIOs) and
// OpenSSL's session state; a plain one, its socket, buffers and timers.
const size_t SILENT_CONNECTION_BYTES = 4 * 1024;
const size_t PLAIN_CONNECTION_BYTES = 16 * 1024;
const size_t TLS_CONNECTION_BYTES = 96 * 1024;

namespace {

// After a failed accept, the wait before the next.
const std::chrono::milliseconds ACCEPT_PAUSE{100};
// Memory freed by connections that closed goes back to the system a moment
// after (the allocator keeps what lies between blocks still in use
// otherwise), once this many have closed since the last time.
const std::chrono::milliseconds TRIM_DELAY{1000};
const int TRIM_AFTER_CLOSED = 32;

struct ClientConnections {
    int open = 0;
    bool refusalLogged = false;  // once per stretch at the limit
};

// A client's requests in service (handled, or their replies written) and
// those read and waiting for their turn.
struct ClientService {
    int serving = 0;
    std::deque<std::function<void()>> waiting;
};

}  // namespace

class HttpServer::Engine : public HttpConnectionHost {
public:
    Engine(const HttpLimits& limits, HttpService service)
        : mLimits(limits),
          mService(std::move(service)),
          mWork(asio::make_work_guard(mIo)),
          mAcceptor(mIo),
          mPause(mIo),
          mStopTimer(mIo),
          mTrimTimer(mIo),
          mWorkers(limits.workers, limits.workersPerClient, limits.workersKeptForLight) {}

    ~Engine() {
        mWorkers.Finish();
        mGoing = true;
    }

    bool UseTls(const std::string& certFile, const std::string& keyFile, std::string& error) {
        beast::error_code failure;
        mTls.emplace(asio::ssl::context::tls_server);
        mTls->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                          asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                          asio::ssl::context::single_dh_use);
        mTls->use_certificate_chain_file(certFile, failure);
        if (!failure) mTls->use_private_key_file(keyFile, asio::ssl::context::pem, failure);
        if (failure || SSL_CTX_check_private_key(mTls->native_handle()) != 1) {
            error = "TLS cannot be set up with " + certFile + " and " + keyFile;
            mTls.reset();
            return false;
        }
        // Idle TLS connections give OpenSSL's record buffers back.
        SSL_CTX_set_mode(mTls->native_handle(), SSL_MODE_RELEASE_BUFFERS);
        return true;
    }

    bool Listen(const std::string& host, int& port, std::string& error) {
        beast::error_code failure;
        Tcp::resolver resolver(mIo);
        auto found = resolver.resolve(host, std::to_string(port), Tcp::resolver::passive, failure);
        for (const auto& entry : found) {
            if (Bind(entry.endpoint(), failure)) {
                port = mAcceptor.local_endpoint().port();
                return true;
            }
        }
        error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + failure.message();
        return false;
    }

    void Run() {
        Accept();
        RunIo();
        mWorkers.Finish();
    }

    void Stop() {
        asio::post(mIo, [this] { BeginStop(); });
    }

    asio::io_context& Io() override { return mIo; }
    const HttpLimits& Limits() const override { return mLimits; }
    const HttpService& Service() const override { return mService; }
    asio::ssl::context& Tls() override { return *mTls; }
    void Hand(const std::string& group, std::function<void()> job) override { mWorkers.Post(group, std::move(job)); }

    // A client with many connections gets no more of the connections'
    // thread (its replies written) than of the workers.
    void BeginService(const std::string& group, std::function<void()> begin) override {
        ClientService& service = mServing[group];
        if (service.serving >= mLimits.workersPerClient) return service.waiting.push_back(std::move(begin));
        service.serving++;
        begin();
    }

    void EndService(const std::string& group) override {
        auto found = mServing.find(group);
        if (found == mServing.end()) return;
        ClientService& service = found->second;
        service.serving--;
        if (!service.waiting.empty()) {
            service.serving++;
            asio::post(mIo, std::move(service.waiting.front()));
            service.waiting.pop_front();
        } else if (service.serving <= 0) {
            mServing.erase(found);
        }
    }
    bool Stopping() const override { return mStopping; }

    void Adopt(std::shared_ptr<HttpConnection> connection) override {
        if (mStopping) return;
        // The TLS state a silent connection did not hold: within the budget, or closed.
        size_t charge = TLS_CONNECTION_BYTES;
        if (mCharged + charge > mLimits.connectionMemory) return RefuseAsFull(connection->Group());
        mFullLogged = false;
        Enter(connection, charge);
    }

    void Forget(HttpConnection* connection) override {
        if (mGoing) return;
        auto found = mConnections.find(connection);
        if (found == mConnections.end()) return;  // never let in
        mCharged -= found->second;
        mConnections.erase(found);
        auto client = mClients.find(connection->Group());
        if (client != mClients.end() && --client->second.open <= 0) {
            mClients.erase(client);
        } else if (client != mClients.end() && client->second.open < mLimits.connectionsPerClient) {
            client->second.refusalLogged = false;
        }
        NoteClosed();
        if (mStopping && mConnections.empty()) Drained();
    }

private:
    bool Bind(const Tcp::endpoint& endpoint, beast::error_code& failure) {
        beast::error_code ignored;
        mAcceptor.close(ignored);
        mAcceptor.open(endpoint.protocol(), failure);
        if (!failure) mAcceptor.set_option(asio::socket_base::reuse_address(true), failure);
        if (!failure) mAcceptor.bind(endpoint, failure);
        if (!failure) mAcceptor.listen(asio::socket_base::max_listen_connections, failure);
        return !failure;
    }

    // The I/O thread's loop: something thrown in it (memory running out) is
    // logged, and the loop goes on with the other connections.
    void RunIo() {
        for (;;) {
            try {
                mIo.run();
                return;
            } catch (const std::exception& error) {
                LogServiceLine(std::string("the connections' thread went on after: ") + error.what());
            }
        }
    }

    // A failed accept (out of descriptors, most likely) waits a moment
    // before the next, rather than spinning.
    void Accept() {
        mAcceptor.async_accept([this](beast::error_code error, Tcp::socket socket) {
            if (mStopping) return;
            if (!error) {
                Admit(std::move(socket));
                return Accept();
            }
            mPause.expires_after(ACCEPT_PAUSE);
            mPause.async_wait([this](beast::error_code paused) {
                if (!paused && !mStopping) Accept();
            });
        });
    }

    // A new connection, unless its client or the server has as many as it
    // may. A TLS one waits silent, without TLS state, for its first byte.
    void Admit(Tcp::socket socket) {
        beast::error_code failure;
        Tcp::endpoint peer = socket.remote_endpoint(failure);
        if (failure) return;
        std::string client = peer.address().to_string();
        std::string group = ClientGroup(peer.address());
        size_t charge = mTls ? SILENT_CONNECTION_BYTES : PLAIN_CONNECTION_BYTES;
        auto known = mClients.find(group);
        if (known != mClients.end() && known->second.open >= mLimits.connectionsPerClient) {
            return RefuseForClient(known->second, group);  // the socket closes as it goes
        }
        if (static_cast<int>(mConnections.size()) >= mLimits.connections ||
            mCharged + charge > mLimits.connectionMemory) {
            return RefuseAsFull(group);
        }
        socket.set_option(Tcp::no_delay(true), failure);
        std::shared_ptr<HttpConnection> connection;
        if (mTls) {
            // Let in silent, it does not yet end a stretch of refusals: it
            // may still be refused its TLS state.
            connection = std::make_shared<FirstByteWait>(*this, client, group, std::move(socket));
        } else {
            mFullLogged = false;
            connection = std::make_shared<HttpStreamConnection<Tcp::socket>>(*this, client, group, std::move(socket));
        }
        Enter(connection, charge);
    }

    void Enter(const std::shared_ptr<HttpConnection>& connection, size_t charge) {
        mConnections[connection.get()] = charge;
        mCharged += charge;
        mClients[connection->Group()].open++;
        connection->Start();
    }

    // One line for each stretch in which a client is at its limit, and one
    // for each stretch in which the server is.
    void RefuseForClient(ClientConnections& counts, const std::string& group) {
        if (!counts.refusalLogged) {
            LogServiceLine("closing new connections from " + group + ": it has " + std::to_string(counts.open) +
                           " open already");
        }
        counts.refusalLogged = true;
    }

    void RefuseAsFull(const std::string& group) {
        if (!mFullLogged) {
            LogServiceLine("closing new connections (the first from " + group + "): the server has " +
                           std::to_string(mConnections.size()) + " open, taking " +
                           std::to_string(mCharged / 1024) + " KiB of its " +
                           std::to_string(mLimits.connectionMemory / 1024) + " KiB for connections");
        }
        mFullLogged = true;
    }

    void NoteClosed() {
        // Not while stopping: a pending timer would hold the stop back.
        if (++mClosedSinceTrim < TRIM_AFTER_CLOSED || mTrimPending || mStopping) return;
        mTrimPending = true;
        mTrimTimer.expires_after(TRIM_DELAY);
        mTrimTimer.async_wait([this](beast::error_code error) {
            mTrimPending = false;
            if (error) return;
            mClosedSinceTrim = 0;
            malloc_trim(0);
        });
    }

    void BeginStop() {
        if (mStopping) return;
        mStopping = true;
        beast::error_code ignored;
        mAcceptor.close(ignored);
        mPause.cancel();
        mTrimTimer.cancel();
        for (HttpConnection* connection : OpenConnections()) connection->OnStop();
        if (mConnections.empty()) return Drained();
        mStopTimer.expires_after(mLimits.stop);
        mStopTimer.async_wait([this](beast::error_code error) {
            if (!error) PastStopDeadline();
        });
    }

    // Every connection still open is closed, and no request whose handling
    // has not begun is begun now: the client has gone.
    void PastStopDeadline() {
        std::vector<HttpConnection*> open = OpenConnections();
        std::vector<WorkerPool::Job> dropped = mWorkers.TakeQueued();
        for (auto& entry : mServing) {
            for (auto& begin : entry.second.waiting) dropped.push_back(std::move(begin));
            entry.second.waiting.clear();
        }
        if (mService.abandon) mService.abandon();
        if (!open.empty() || !dropped.empty()) {
            LogServiceLine("stop deadline: closing " + std::to_string(open.size()) + " connections, dropping " +
                           std::to_string(dropped.size()) + " requests not yet begun");
        }
        for (HttpConnection* connection : open) connection->CloseNow();
        dropped.clear();  // here, on the connections' thread
    }

    std::vector<HttpConnection*> OpenConnections() const {
        std::vector<HttpConnection*> open;
        for (const auto& entry : mConnections) open.push_back(entry.first);
        return open;
    }

    // Stopping, and no connection is left: the I/O thread may end (once the
    // replies still owed are sent or dropped).
    void Drained() {
        mStopTimer.cancel();
        mWork.reset();
    }

    // Declared so that the I/O context (whose pending handlers own the
    // connections) goes before the tables the connections leave, and after
    // the workers, whose jobs hold connections too.
    HttpLimits mLimits;
    HttpService mService;
    std::optional<asio::ssl::context> mTls;
    std::map<HttpConnection*, size_t> mConnections;  // with what each is counted at
    std::map<std::string, ClientConnections> mClients;
    std::map<std::string, ClientService> mServing;
    size_t mCharged = 0;
    bool mFullLogged = false;
    int mClosedSinceTrim = 0;
    bool mTrimPending = false;
    bool mStopping = false;
    bool mGoing = false;  // being destroyed: connections leave without a word
    asio::io_context mIo{1};
    asio::executor_work_guard<asio::io_context::executor_type> mWork;
    Tcp::acceptor mAcceptor;
    asio::steady_timer mPause;
    asio::steady_timer mStopTimer;
    asio::steady_timer mTrimTimer;
    WorkerPool mWorkers;
};

HttpServer::HttpServer(const HttpLimits& limits, HttpService service)
    : mEngine(std::make_unique<Engine>(limits, std::move(service))) {}

HttpServer::~HttpServer() = default;

bool HttpServer::UseTls(const std::string& certFile, const std::string& keyFile, std::string& error) {
    return mEngine->UseTls(certFile, keyFile, error);
}

bool HttpServer::Listen(const std::string& host, int& port, std::string& error) {
    return mEngine->Listen(host, port, error);
}

void HttpServer::Run() { mEngine->Run(); }

void HttpServer::Stop() { mEngine->Stop(); }
