// The service on a loopback port, asked at each of its addresses: every
// reply, whatever made it, carries the security headers, and each address
// is answered by its own handler with its own kind of reply.

#include <gtest/gtest.h>
#include <httplib.h>

#include "bench/server/ServiceUnderTest.h"
#include "results/ServiceAddresses.h"
#include "server/pages/PageAddresses.h"
#include "support/ScratchDirectory.h"

namespace {

const char HTML[] = "text/html";
const char JSON[] = "application/json";
const char TEXT[] = "text/plain";

struct Expected {
    std::string address;
    int status;
    const char* contentType;
};

TEST(ServiceReplies, EveryAddressAnswersInItsKindAndEveryReplyCarriesTheSecurityHeaders) {
    ScratchDirectory dir;
    ServiceUnderTest service;
    std::string error;
    ASSERT_TRUE(service.Start("sqlite:" + dir.File("results.sqlite"), dir.Path(), 2, error)) << error;
    httplib::Client client("127.0.0.1", service.Port());

    const Expected replies[] = {
        // The program's own addresses, as it has always sent them.
        {"/baselines/V10/upload-linux.php?userFile=BL_20261215120000123.ox", 404, TEXT},  // nothing uploaded
        {"/baselines/V10/display.php?id=100001", 404, HTML},
        {LatestAddress(ResultFilter(), 1), 200, HTML},
        {"/?from=2024-13-01", 400, HTML},
        {AddressOf(ROUTE_PROCESSORS).path, 200, HTML},
        {ProcessorAddress("Cortex-A9"), 404, HTML},
        {CompareAddress({"100001"}), 400, HTML},
        {AddressOf(ROUTE_API_RESULTS).path, 200, JSON},
        {AddressOf(ROUTE_API_RESULTS).path + std::string("?pageSize=0"), 400, JSON},
        {AddressBeforeValue(ROUTE_API_RESULT) + "100001", 404, JSON},
        {AddressOf(ROUTE_API_PROCESSORS).path, 200, JSON},
        {ApiProcessorAddress("Cortex-A9"), 404, JSON},
        {ChangesAddress(1), 200, HTML},
        {AddressOf(ROUTE_CHART_LIBRARY).path, 200, "application/javascript"},
        {"/no/such/page", 404, HTML},
        {std::string(API_PREFIX) + "no-such", 404, JSON},
        // A path matches its address exactly, not as a pattern.
        {"/baselines/V10/upload-linuxXphp?userFile=BL_20261215120000123.ox", 404, HTML},
        {"/static/chartXmin.js", 404, HTML},
    };
    for (const Expected& expected : replies) {
        httplib::Result reply = client.Get(expected.address.c_str());
        ASSERT_TRUE(reply) << expected.address;
        EXPECT_EQ(reply->status, expected.status) << expected.address;
        EXPECT_EQ(reply->get_header_value("Content-Type").rfind(expected.contentType, 0), 0u)
            << expected.address << ": " << reply->get_header_value("Content-Type");
        EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << expected.address;
        EXPECT_EQ(reply->get_header_value("Referrer-Policy"), "no-referrer") << expected.address;
        EXPECT_EQ(reply->get_header_value("Content-Security-Policy").rfind("default-src 'self';", 0), 0u)
            << expected.address;
        EXPECT_EQ(reply->get_header_value_count("Content-Security-Policy"), 1u) << expected.address;
    }
}

}  // namespace
