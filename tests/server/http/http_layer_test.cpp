// The HTTP layer's own parts: request targets decoded as the handlers read
// them, and a handler that throws answered with the service's fixed 500,
// the cause in the log only.

#include <gtest/gtest.h>
#include <httplib.h>

#include <stdexcept>

#include "bench/server/ServiceUnderTest.h"
#include "server/http/HttpMessage.h"
#include "support/ScratchDirectory.h"

namespace {

// The log is searched for this whole text, the replies for the one distinctive word in it, so a
// reply that leaks just a part with that word is caught too.
const char CAUSE[] = "connection to 10.0.0.7 lost: password S3cr3t rejected";

// A store whose every call throws, as a library under it might.
class ThrowingStore : public ResultStore {
public:
    // The usual way for a store to fail is to return false with an error text. Throwing bypasses
    // that, so the handlers' own error replies are not what is tested here.
    bool Register(ResultRecord&, Registration&, std::string&) override { throw std::runtime_error(CAUSE); }
    bool Find(int64_t, ResultRecord&, bool&, std::string&) override { throw std::runtime_error(CAUSE); }
    bool Latest(const ResultFilter&, int64_t, int, std::vector<ResultRecord>&, std::string&) override {
        throw std::runtime_error(CAUSE);
    }
    bool Count(const ResultFilter&, int64_t&, std::string&) override { throw std::runtime_error(CAUSE); }
    bool Processors(std::vector<ProcessorSummary>&, std::string&) override { throw std::runtime_error(CAUSE); }
    bool Medians(const std::string&, ResultScope, ProcessorMedians&, std::string&) override {
        throw std::runtime_error(CAUSE);
    }
    bool Distribution(const std::string&, ResultScope, int, Histogram&, Histogram&, std::string&) override {
        throw std::runtime_error(CAUSE);
    }
    bool Verdicts(const std::string&, ModelVerdicts&, std::string&) override { throw std::runtime_error(CAUSE); }
    bool History(const std::string&, ResultScope, ModelHistory&, std::string&) override {
        throw std::runtime_error(CAUSE);
    }
    bool Changes(int64_t, int, double, ChangeList&, std::string&) override { throw std::runtime_error(CAUSE); }
    // Unlike the calls above, this one returns normally.
    int SchemaVersion() const override { return 0; }
};

}  // namespace

TEST(HttpTarget, PathAndQueryAreDecodedAsTheHandlersReadThem) {
    struct Case {
        std::string target;
        std::string path;
        std::string field;
        std::string value;
    };
    // A plus is a space in the query but stays a plus in the path. Of a repeated field the first
    // value counts, a broken or cut-off escape is kept as written, and empty pairs are skipped. A
    // field that is absent reads as empty. The last path needs its length of 3 given, since its
    // zero byte would otherwise end the string.
    const Case cases[] = {
        {"/processor?model=Cortex-A9+4+Core", "/processor", "model", "Cortex-A9 4 Core"},
        {"/processor?model=A%2BB%26C%3D", "/processor", "model", "A+B&C="},
        {"/a%20b/c+d?x=1&x=2", "/a b/c+d", "x", "1"},
        {"/?from=&to=2026-01-01", "/", "from", ""},
        {"/?bad=%zz%4", "/", "bad", "%zz%4"},
        {"/?&&flag&v=%C3%A9", "/", "v", "\xc3\xa9"},
        {"/%00x", std::string("/\0x", 3), "none", ""},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        ASSERT_TRUE(ParseTarget(c.target, request)) << c.target;
        EXPECT_EQ(request.path, c.path) << c.target;
        EXPECT_EQ(request.Param(c.field), c.value) << c.target;
    }
    // A target has to begin with a slash; the empty one, the asterisk, a full URL and a bare name
    // are refused.
    for (const char* refused : {"", "*", "http://example.org/", "processors"}) {
        HttpRequest request;
        EXPECT_FALSE(ParseTarget(refused, request)) << refused;
    }
}

TEST(HttpLayer, AHandlerThatThrowsGetsTheFixed500AndItsCauseGoesToTheLogOnly) {
    ScratchDirectory dir;
    ServiceUnderTest service;
    std::string error;
    ASSERT_TRUE(service.Start(std::make_unique<ThrowingStore>(), dir.Path(), 2, error)) << error;
    httplib::Client client("127.0.0.1", service.Port());
    // Capturing begins after the service has started and before the first request, so the text
    // examined below is what the requests caused.
    testing::internal::CaptureStderr();
    const char* const addresses[] = {"/processors", "/api/processors", "/baselines/V10/display.php?id=100001"};
    for (const char* address : addresses) {
        httplib::Result reply = client.Get(address);
        // A Result converts to false when no reply came at all, and it must not be dereferenced
        // then.
        ASSERT_TRUE(reply) << address;
        EXPECT_EQ(reply->status, 500) << address;
        EXPECT_NE(reply->body.find("The server could not answer this request."), std::string::npos) << address;
        EXPECT_EQ(reply->body.find("S3cr3t"), std::string::npos) << address;
        for (const auto& header : reply->headers) {
            // Name and value are joined so that one search covers both.
            EXPECT_EQ((header.first + header.second).find("S3cr3t"), std::string::npos) << address << header.first;
        }
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << address;
    }
    std::string log = testing::internal::GetCapturedStderr();
    // The log has to hold the cause beside the request it belongs to, and also the ordinary line
    // with the status that was sent.
    EXPECT_NE(log.find(std::string("the answer to GET /api/processors failed: ") + CAUSE), std::string::npos) << log;
    EXPECT_NE(log.find("GET /processors 500"), std::string::npos) << log;
}
