/*
 * Checks the sampling of free memory, from the byte arithmetic up to the workload that logs it.
 * Stub samplers with known answers let the number of samples and their mean be asserted exactly.
 * The last test uses the real sampler and can only compare the returned value with the figure in
 * the log.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "memory/MemoryWorkloads.h"
#include "support/MemoryTestSupport.h"

namespace {

TEST(AvailableRam, MeanOfSamplesInWholeMebibytes) {
    struct Case {
        std::vector<uint64_t> samples;
        double mean;
    };
    // In the first row 1024 and 1536 MiB average to 1280. In the fourth, 0 and 3 whole MiB give
    // 1.5, where averaging the bytes first would give 2.
    const Case cases[] = {
        {{1073741824ULL, 1610612736ULL}, 1280.0},
        {{1048575ULL}, 0.0},
        {{1048577ULL}, 1.0},
        {{1048575ULL, 3 * 1048576ULL + 1048575ULL}, 1.5},  // whole MiB first, then the mean
        {{}, 0.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(MeanWholeMiB(c.samples), c.mean);
}

TEST(AvailableRam, FreeMemoryIsFormedIn64Bits) {
    // The product is 6 GiB; in 32 bits it would wrap to 2147483648.
    EXPECT_EQ(FreeRamBytes(1572864UL, 4096U), 6442450944ULL);
    EXPECT_DOUBLE_EQ(MeanWholeMiB({FreeRamBytes(1572864UL, 4096U)}), 6144.0);
}

bool SampleOneGibibyte(uint64_t& bytes) {
    bytes = 1073741824ULL;
    return true;
}
bool SampleNothing(uint64_t&) { return false; }

TEST(AvailableRam, SamplesAtOnceAndAfterEveryHalfSecond) {
    EXPECT_EQ(CollectFreeMemorySamples(0, SampleOneGibibyte).size(), 1u);
    std::vector<uint64_t> samples = CollectFreeMemorySamples(1, SampleOneGibibyte);
    EXPECT_EQ(samples.size(), 2u);
    EXPECT_DOUBLE_EQ(MeanWholeMiB(samples), 1024.0);
}

TEST(AvailableRam, NoSampleGivesZero) { EXPECT_TRUE(CollectFreeMemorySamples(0, SampleNothing).empty()); }

// Logged like every workload: how many samples and their mean, which is
// what the test returns (under qemu the figure itself may be anything).
TEST(AvailableRam, LogsItsSamplesAndMean) {
    ScratchWorkingDirectory scratch;
    uint64_t bytes = 0;
    EXPECT_TRUE(SampleFreeRam(bytes));
    double result = test_mem_large(0);
    std::vector<std::string> messages = LoggedMessages();
    ASSERT_EQ(messages.size(), 1u);
    std::smatch logged;
    ASSERT_TRUE(std::regex_match(messages[0], logged,
                                 std::regex("Memory available RAM: 1 samples, mean ([0-9]+\\.[0-9]{6}) MiB")))
        << messages[0];
    // The mean of one whole-MiB sample is an integer, so six decimals lose nothing.
    EXPECT_DOUBLE_EQ(std::stod(logged[1]), result);
}

}  // namespace
