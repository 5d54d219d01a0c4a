// How much memory the operating system reports free while the test runs.

#include <sys/sysinfo.h>
#include <unistd.h>

#include <new>
#include <string>

#include "memory/MemoryWorkloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

uint64_t FreeRamBytes(unsigned long freeram, unsigned int mem_unit) {
    // In 64 bits: freeram times mem_unit overflows a 32-bit long above 4 GiB.
    return static_cast<uint64_t>(freeram) * static_cast<uint64_t>(mem_unit);
}

// `bytes` is written only on success, so the return value must be checked before it is used.
bool SampleFreeRam(uint64_t& bytes) {
    struct sysinfo linuxMemInfo;
    if (sysinfo(&linuxMemInfo) != 0) return false;
    bytes = FreeRamBytes(linuxMemInfo.freeram, linuxMemInfo.mem_unit);
    return true;
}

// Reads once before looking at the clock, so even a duration of 0 makes one attempt. A failed
// reading adds no entry but still waits its turn, so the list can be shorter than the number of
// rounds, or empty.
std::vector<uint64_t> CollectFreeMemorySamples(int iTestDuration, FreeMemorySampler sample) {
    std::vector<uint64_t> FreeMemorySamples;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop = 0;
    do {
        uint64_t availableMemory = 0;
        if (sample(availableMemory)) FreeMemorySamples.push_back(availableMemory);
        // Half a second between readings; the end is checked only after this pause, so a run can
        // last about that much longer than asked.
        usleep(500000);
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);
    return FreeMemorySamples;
}

// The shift drops each sample's fraction of a MiB before averaging: 1.5 MiB and 2.5 MiB count as 1
// and 2, mean 1.5. An empty list gives 0 instead of dividing by zero.
double MeanWholeMiB(const std::vector<uint64_t>& FreeMemorySamples) {
    if (FreeMemorySamples.empty()) return 0;
    double test_res = 0;
    for (uint64_t sample : FreeMemorySamples) test_res += static_cast<double>(sample >> 20);
    return test_res / FreeMemorySamples.size();
}

double test_mem_large(int iTestDuration) {
    try {
        std::vector<uint64_t> FreeMemorySamples = CollectFreeMemorySamples(iTestDuration, SampleFreeRam);
        double test_res = MeanWholeMiB(FreeMemorySamples);
        Logger("Memory available RAM: " + std::to_string(FreeMemorySamples.size()) + " samples, mean " +
               std::to_string(test_res) + " MiB");
        m_out << test_res;
        return test_res;
    } catch (const std::bad_alloc&) {
        return 0;  // no room even for the list of samples
    }
}
