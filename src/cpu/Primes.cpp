#include "cpu/Primes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <sstream>

#include "timing/WorkloadClock.h"
#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"

namespace {

const INT64 PRIME_LIMIT = 33554432;  // 2^25: a 4 MiB table of one bit per number

void FlipQuadraticFormSolutions(std::vector<bool>& is_prime, INT64 limit, INT64 SqrRtOfLimit) {
    // Every pair is visited; cutting the loops short when a form passes the
    // limit would change the amount of work measured.
    for (INT64 x = SqrRtOfLimit; x >= 1; --x) {
        for (INT64 y = SqrRtOfLimit; y >= 1; --y) {
            INT64 n = 4 * x * x + y * y;
            if (n <= limit && (n % 12 == 1 || n % 12 == 5)) is_prime[n] = !is_prime[n];
            n = 3 * x * x + y * y;
            if (n <= limit && n % 12 == 7) is_prime[n] = !is_prime[n];
            n = 3 * x * x - y * y;
            if (x > y && n <= limit && n % 12 == 11) is_prime[n] = !is_prime[n];
        }
    }
}

void EliminateSquareMultiples(std::vector<bool>& is_prime, INT64 limit, INT64 SqrRtOfLimit) {
    for (INT64 n = 5; n <= SqrRtOfLimit; ++n) {
        if (!is_prime[n]) continue;
        INT64 k = n * n;
        for (INT64 multiple = k; multiple <= limit; multiple += k) is_prime[multiple] = false;
    }
}

}  // namespace

void SieveOfAtkinPass(std::vector<bool>& is_prime, INT64 limit, INT64 SqrRtOfLimit) {
    std::fill(is_prime.begin(), is_prime.end(), false);
    FlipQuadraticFormSolutions(is_prime, limit, SqrRtOfLimit);
    EliminateSquareMultiples(is_prime, limit, SqrRtOfLimit);
    if (limit >= 2) is_prime[2] = true;
    if (limit >= 3) is_prime[3] = true;
}

int CountPrimes(const std::vector<bool>& is_prime) {
    return static_cast<int>(std::count(is_prime.begin(), is_prime.end(), true));
}

double PrimesRate(int PrimesPerLoop, int Loops, double timeElapsed) {
    INT64 TotalPrimesFound = static_cast<INT64>(PrimesPerLoop) * Loops;
    return static_cast<double>(TotalPrimesFound) / timeElapsed;
}

double SieveOfAtkin(int iTestDuration) {
    INT64 limit = PRIME_LIMIT;
    INT64 SqrRtOfLimit = static_cast<INT64>(std::sqrt(static_cast<double>(limit)));
    std::vector<bool> is_prime;
    try {
        is_prime.assign(limit + 1, false);
    } catch (const std::bad_alloc&) {
        // Like the other workloads without their data: no rate.
        return 0;
    }

    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeAfter(timerStart, iTestDuration);
    int Loops = 0;
    INT64 timerStop;
    do {
        SieveOfAtkinPass(is_prime, limit, SqrRtOfLimit);
        ++Loops;
        timerStop = getTimeNSec();
    } while (timerStop < timerEndTime);

    double timeElapsed = SecondsBetween(timerStart, timerStop);
    int PrimesPerLoop = CountPrimes(is_prime);
    double PrimesPerSecond = PrimesRate(PrimesPerLoop, Loops, timeElapsed);
    std::ostringstream message;
    message << "PRIME TEST: Time Elapsed = " << timeElapsed << ", Loops = " << Loops
            << ", Primes/loop = " << PrimesPerLoop;
    Logger(message.str());
    return PrimesPerSecond;
}
