// The workloads return 0 when memory runs out, never an exception. Memory
// running out is simulated by replacing the global operator new of this test
// program: while a FailingAllocations object lives, every request of at least
// its size throws std::bad_alloc, from our code and from the libraries alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>

#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"
#include "workers/SharedMemoryTable.h"

namespace {

size_t gFailAllocationsFrom = SIZE_MAX;

class FailingAllocations {
public:
    explicit FailingAllocations(size_t fromSize) { gFailAllocationsFrom = fromSize; }
    ~FailingAllocations() { gFailAllocationsFrom = SIZE_MAX; }
};

}  // namespace

// Every replaceable form is replaced, so that no runtime (a sanitizer's, for
// one) serves some of them past the failure switch.
void* operator new(std::size_t size) {
    if (size >= gFailAllocationsFrom) throw std::bad_alloc();
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return operator new(size, std::nothrow); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

class WorkloadWithoutMemory : public WorkloadWithPrivateTable {};

TEST_F(WorkloadWithoutMemory, ReturnsZeroWithoutALogLine) {
    const size_t MEBIBYTE = 1048576;
    struct Case {
        const char* name;
        size_t failFrom;  // the smallest request that fails
        std::function<double()> run;
    };
    const Case cases[] = {
        {"prime table", MEBIBYTE, [] { return SieveOfAtkin(0); }},
        {"sort areas", MEBIBYTE, [] { return SortStrings(0); }},
        {"compression block", MEBIBYTE, [] { return NEWCompressData(0); }},
        // the key and cipher objects of the first sub-test
        {"encryption", 1, [] { return NEWEncryptData(0, 2); }},
    };
    for (const Case& c : cases) {
        double rate = -1;
        {
            FailingAllocations outOfMemory(c.failFrom);
            try {
                rate = c.run();
            } catch (...) {
                rate = -2;
            }
        }
        EXPECT_EQ(rate, 0.0) << c.name << (rate == -2 ? ": an exception escaped" : "");
    }
    EXPECT_TRUE(LoggedMessages().empty());
}

// A failed run must not leave an earlier run's sub-rates for the runner to add.
TEST_F(WorkloadWithoutMemory, EncryptionClearsItsOwnRowOnly) {
    for (auto& row : mTable->dSubResultsEncryption)
        for (volatile double& rate : row) rate = 7;
    double rate = -1;
    {
        FailingAllocations outOfMemory(1);
        rate = NEWEncryptData(0, 2);
    }
    EXPECT_EQ(rate, 0.0);
    for (int row = 0; row < MAX_TEST_WORKERS; ++row)
        for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; ++k)
            ASSERT_EQ(mTable->dSubResultsEncryption[row][k], row == 2 ? 0 : 7) << row << "," << k;
}

}  // namespace
