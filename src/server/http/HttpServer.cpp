#include "server/http/HttpServer.h"

#include <openssl/ssl.h>

#include <map>
#include <set>
#include <vector>

#include "server/http/HttpConnection.h"
#include "server/http/RequestLog.h"
#include "server/http/WorkerPool.h"

namespace {

// After a failed accept, the wait before the next.
const std::chrono::milliseconds ACCEPT_PAUSE{100};

struct ClientConnections {
    int open = 0;
    bool refusalLogged = false;  // once per stretch at the limit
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
          mWorkers(limits.workers) {}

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
        // Idle TLS connections give their buffers back.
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
    void Hand(std::function<void()> job) override { mWorkers.Post(std::move(job)); }
    bool Stopping() const override { return mStopping; }

    void Forget(HttpConnection* connection) override {
        if (mGoing) return;
        mConnections.erase(connection);
        auto client = mClients.find(connection->Client());
        if (client != mClients.end() && --client->second.open <= 0) {
            mClients.erase(client);
        } else if (client != mClients.end() && client->second.open < mLimits.connectionsPerClient) {
            client->second.refusalLogged = false;
        }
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

    // A new connection, unless its address or the server has as many as it may.
    void Admit(Tcp::socket socket) {
        beast::error_code failure;
        Tcp::endpoint peer = socket.remote_endpoint(failure);
        if (failure) return;
        std::string client = peer.address().to_string();
        ClientConnections& counts = mClients[client];
        bool clientFull = counts.open >= mLimits.connectionsPerClient;
        if (clientFull || static_cast<int>(mConnections.size()) >= mLimits.connections) {
            if (!counts.refusalLogged) {
                LogServiceLine("closing new connections from " + client + ": " +
                               (clientFull ? "it has " + std::to_string(counts.open) + " open already"
                                           : "the server has " + std::to_string(mConnections.size()) + " open"));
            }
            counts.refusalLogged = true;
            if (counts.open == 0) mClients.erase(client);
            return;  // the socket closes as it goes
        }
        counts.open++;
        socket.set_option(Tcp::no_delay(true), failure);
        std::shared_ptr<HttpConnection> connection;
        if (mTls) {
            connection =
                std::make_shared<HttpStreamConnection<TlsStream>>(*this, client, TlsStream(std::move(socket), *mTls));
        } else {
            connection = std::make_shared<HttpStreamConnection<Tcp::socket>>(*this, client, std::move(socket));
        }
        mConnections.insert(connection.get());
        connection->Start();
    }

    void BeginStop() {
        if (mStopping) return;
        mStopping = true;
        beast::error_code ignored;
        mAcceptor.close(ignored);
        mPause.cancel();
        for (HttpConnection* connection : std::vector<HttpConnection*>(mConnections.begin(), mConnections.end())) {
            connection->OnStop();
        }
        if (mConnections.empty()) return Drained();
        mStopTimer.expires_after(mLimits.stop);
        mStopTimer.async_wait([this](beast::error_code error) {
            if (error) return;
            std::vector<HttpConnection*> open(mConnections.begin(), mConnections.end());
            if (!open.empty()) LogServiceLine("stop deadline: closing " + std::to_string(open.size()) + " connections");
            for (HttpConnection* connection : open) connection->CloseNow();
        });
    }

    // Stopping, and no connection is left: the I/O thread may end.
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
    std::set<HttpConnection*> mConnections;
    std::map<std::string, ClientConnections> mClients;
    bool mStopping = false;
    bool mGoing = false;  // being destroyed: connections leave without a word
    asio::io_context mIo{1};
    asio::executor_work_guard<asio::io_context::executor_type> mWork;
    Tcp::acceptor mAcceptor;
    asio::steady_timer mPause;
    asio::steady_timer mStopTimer;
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
