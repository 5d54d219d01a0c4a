/*
 * Weighs a buffer request against the memory the kernel reports as available, then allocates the
 * full size, a smaller fallback or nothing. The figure comes from the seam when one is set and
 * from /proc/meminfo otherwise, with a negative value meaning unknown. The database worker
 * estimate is arithmetic only and reserves nothing.
 */
#include "memory/MemoryFitCheck.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "timing/PerformanceTimer.h"
#include "evidence/Departures.h"

namespace {

bool Fits(uint64_t bytes, int64_t available) { return available < 0 || bytes <= static_cast<uint64_t>(available); }

// "512 MiB", "16 KiB": buffer sizes as people read them.
std::string SizeText(uint64_t bytes) {
    // Only exact multiples take the larger unit, so no size is rounded: 134217728 reads "128 MiB",
    // but 1536 stays "1536 bytes".
    if (bytes >= 1048576 && bytes % 1048576 == 0) return std::to_string(bytes / 1048576) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

int64_t ReadMemAvailable(const std::string& meminfoPath) {
    std::ifstream meminfo(meminfoPath);
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        int64_t kibibytes = -1;
        std::string unit;
        // Extraction splits at whitespace only, so the colon belongs to the key.
        if (!(fields >> key) || key != "MemAvailable:") continue;
        if (!(fields >> kibibytes >> unit) || kibibytes < 0 || unit != "kB") return -1;
        return kibibytes * 1024;
    }
    return -1;
}

Seam<int64_t()>& MemAvailableSeam() {
    static Seam<int64_t()> seam;
    return seam;
}

int64_t CurrentMemAvailable() {
    if (MemAvailableSeam()) return MemAvailableSeam()();
    return ReadMemAvailable("/proc/meminfo");
}

bool FitsInAvailableMemory(uint64_t bytes) { return Fits(bytes, CurrentMemAvailable()); }

void* AllocateWithFallback(size_t& bytes, size_t fallbackBytes, DepartureList* departures) {
    // One reading serves both size checks and their messages, so they cannot disagree if memory
    // changes meanwhile.
    int64_t available = CurrentMemAvailable();
    std::string why;
    if (Fits(bytes, available)) {
        void* buffer = std::malloc(bytes);
        if (buffer != nullptr) return buffer;
        why = "a " + SizeText(bytes) + " buffer could not be allocated";
    } else {
        // An unknown figure passes Fits, so here it is zero or more and can be printed as MiB.
        bool fallbackFits = Fits(fallbackBytes, available);
        std::string message = "Memory test: " + std::to_string(bytes) + " bytes do not fit in the " +
                              std::to_string(available / 1048576) + " MiB available; ";
        Logger(message +
               (fallbackFits ? "using " + std::to_string(fallbackBytes) + " bytes" : std::string("not running")));
        why = "a " + SizeText(bytes) + " buffer does not fit in the " + std::to_string(available / 1048576) +
              " MiB available";
        if (!fallbackFits) {
            NoteDeparture(departures, Departure::NoResult, why + ", nor does one of " + SizeText(fallbackBytes));
            return nullptr;
        }
    }
    // After a failed full-size malloc the fallback arrives here without a fit check of its own.
    void* buffer = std::malloc(fallbackBytes);
    if (buffer == nullptr) {
        NoteDeparture(departures, Departure::NoResult, why + ", nor could one of " + SizeText(fallbackBytes));
        return nullptr;
    }
    NoteDeparture(departures, Departure::SmallerBuffer, why + ": " + SizeText(fallbackBytes) + " used instead");
    // Callers derive item counts from this size, so it must shrink with the buffer.
    bytes = fallbackBytes;
    return buffer;
}

uint64_t DatabaseWorkerEstimateBytes(uint64_t dataBytes, uint64_t fullDataBytes, double rowShare) {
    uint64_t peak = MeasuredDatabaseWorkerPeakBytes();
    // The guard keeps the unsigned subtraction from wrapping. With a 300 MiB peak, 70 MiB of full
    // data, and half the data and rows, the estimate is (35 + 115) * 1.05 = 157.5 MiB.
    double tableAndProcess = peak > fullDataBytes ? static_cast<double>(peak - fullDataBytes) : 0;
    double bytes = (static_cast<double>(dataBytes) + tableAndProcess * rowShare) * (1 + DATABASE_WORKER_MARGIN);
    return static_cast<uint64_t>(bytes);
}
