/*
 * Runs the gzip step first on a single block with a hand-built compressor, then through the timed
 * workload, whose one log line supplies the elapsed time from which the returned rate is
 * recomputed.
 */
#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "cpu/Compression.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"

namespace {

TEST(Compression, ABlockOfTextComesOutSmallerAndIsNotKept) {
    std::vector<UCHAR> block(COMPRESSION_BLOCK_SIZE);
    // Declared before the compressor, since the sink keeps a reference to this string and must not
    // outlive it.
    std::string compressedData;
    CryptoPP::Gzip gzipper(new CryptoPP::StringSink(compressedData), COMPRESSION_DEFLATE_LEVEL,
                           COMPRESSION_LOG2_WINDOW_SIZE, true);
    UINT64 produced = CompressBlock(gzipper, compressedData, block.data());
    EXPECT_GT(produced, 0u);
    // 27 symbols need about 4.75 bits each: well under the input, well over half of it.
    EXPECT_LT(produced, UINT64(COMPRESSION_BLOCK_SIZE) * 7 / 10);
    EXPECT_GT(produced, UINT64(COMPRESSION_BLOCK_SIZE) / 2);
    EXPECT_TRUE(compressedData.empty());
    EXPECT_EQ(block[0], 'c');  // the block holds the fill text
}

class CompressionRun : public WorkloadLogTest {};

TEST_F(CompressionRun, ZeroDurationCompressesTwoBlocks) {
    double rate = NEWCompressData(0);
    std::vector<std::string> log = LoggedMessages();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].rfind("NewCompressData: chars encoded = 8.38861e+06, time elapsed = ", 0), 0u) << log[0];
    UINT64 totalSize = std::strtoull(FieldAfter(log[0], "total size = ").c_str(), nullptr, 10);
    EXPECT_GT(totalSize, 0u);
    EXPECT_LT(totalSize, 8388608u);
    double elapsed = NumberAfter(log[0], "time elapsed = ");
    ASSERT_GT(elapsed, 0);
    // The log shows six significant digits (8388608 appears as 8.38861e+06), an error of up to 5
    // in a million, so the comparison allows 1 in 100,000.
    EXPECT_NEAR(rate, 8388608 / elapsed, rate * 1e-5);
}

}  // namespace
