#pragma once
// The prime numbers workload, split so one pass of the sieve can be checked
// without the clock and on a smaller limit.

#include <vector>

#include "common/Common.h"

// One pass of the sieve of Atkin over 0 .. limit: afterwards is_prime (limit + 1
// entries) is true exactly at the primes.
void SieveOfAtkinPass(std::vector<bool>& is_prime, INT64 limit, INT64 SqrRtOfLimit);

// Number of true entries.
int CountPrimes(const std::vector<bool>& is_prime);

// Primes found per second over all passes.
double PrimesRate(int PrimesPerLoop, int Loops, double timeElapsed);
