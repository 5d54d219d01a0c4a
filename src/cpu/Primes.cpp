#include "cpu/Primes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>
#include <vector>

#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

namespace {

const INT64 PRIME_LIMIT = 33554432;  // 2^25: a 4 MiB table of one bit per number

}  // namespace

// The pass is written out in place: without optimisation, a call or a
// reference around the table would be measured with the sieve. Every (x, y)
// pair is visited; cutting the loops short when a form passes the limit would
// change the amount of work measured.
SieveLoopResult RunSieveOfAtkinLoop(INT64 limit, int iTestDuration) {
    SieveLoopResult result = {};
    INT64 SqrRtOfLimit = static_cast<INT64>(std::sqrt(static_cast<double>(limit)));
    std::vector<bool> is_prime;
    try {
        is_prime.assign(limit + 1, false);
    } catch (const std::bad_alloc&) {
        return result;
    }
    result.allocated = true;

    INT64 x, y, n;
    int Loops = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    INT64 timerStop;
    do {
        std::fill(is_prime.begin(), is_prime.end(), false);
        for (x = SqrRtOfLimit; x >= 1; x--) {
            for (y = SqrRtOfLimit; y >= 1; y--) {
                n = 4 * x * x + y * y;
                if (n <= limit && (n % 12 == 1 || n % 12 == 5)) is_prime[n] = !is_prime[n];
                n = 3 * x * x + y * y;
                if (n <= limit && n % 12 == 7) is_prime[n] = !is_prime[n];
                n = 3 * x * x - y * y;
                if (x > y && n <= limit && n % 12 == 11) is_prime[n] = !is_prime[n];
            }
        }
        for (n = 5; n <= SqrRtOfLimit; n++) {
            if (is_prime[n]) {
                INT64 k = n * n;
                for (INT64 multiple = k; multiple <= limit; multiple += k) is_prime[multiple] = false;
            }
        }
        if (limit >= 2) is_prime[2] = true;
        if (limit >= 3) is_prime[3] = true;
        Loops++;
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);

    result.Loops = Loops;
    result.PrimesPerLoop = static_cast<int>(std::count(is_prime.begin(), is_prime.end(), true));
    result.timerStart = timerStart;
    result.timerStop = timerStop;
    return result;
}

double PrimesRate(int PrimesPerLoop, int Loops, double timeElapsed) {
    INT64 TotalPrimesFound = static_cast<INT64>(PrimesPerLoop) * Loops;
    return static_cast<double>(TotalPrimesFound) / timeElapsed;
}

double SieveOfAtkin(int iTestDuration) {
    SieveLoopResult run = RunSieveOfAtkinLoop(PRIME_LIMIT, iTestDuration);
    // Like the other workloads without their data: no rate.
    if (!run.allocated) return 0;

    double timeElapsed = SecondsBetween(run.timerStart, run.timerStop);
    double PrimesPerSecond = PrimesRate(run.PrimesPerLoop, run.Loops, timeElapsed);
    std::ostringstream message;
    message << "PRIME TEST: Time Elapsed = " << timeElapsed << ", Loops = " << run.Loops
            << ", Primes/loop = " << run.PrimesPerLoop;
    Logger(message.str());
    return PrimesPerSecond;
}
