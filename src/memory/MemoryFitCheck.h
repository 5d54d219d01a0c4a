#pragma once
// How much memory the kernel says can still be had without swapping.
//
// With overcommit, malloc of a large buffer rarely fails: the pages are only
// claimed when touched, and on a small machine the out-of-memory killer
// strikes then instead. The memory tests therefore compare their largest
// requests with MemAvailable first and take their smaller fallback early.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/Seam.h"
#include "evidence/Departures.h"

// MemAvailable of a /proc/meminfo-style file in bytes, or -1 when the file
// cannot be read or has no such line (kernels before 3.14).
int64_t ReadMemAvailable(const std::string& meminfoPath);

// The figure the memory tests use: /proc/meminfo's, or the seam's.
int64_t CurrentMemAvailable();
// Stands in for MemAvailable in bytes (-1 when unknown).
Seam<int64_t()>& MemAvailableSeam();

// True when `bytes` fit in the available memory, or when it is unknown (the
// allocation then decides, as it always did).
bool FitsInAvailableMemory(uint64_t bytes);

// malloc of `bytes`, or of `fallbackBytes` when `bytes` would not fit in the
// available memory or cannot be allocated; `bytes` is set to the size
// obtained. nullptr when neither can be had (a fallback that would not fit
// is not tried). Every early fallback is logged and noted in `departures`.
void* AllocateWithFallback(size_t& bytes, size_t fallbackBytes, DepartureList* departures = nullptr);

// ---- Database workers ----

// The peak resident memory of one full-sized database worker on this
// architecture, measured over several rounds (bench_database_worker); each
// architecture states its own figure and how it was taken
// (src/platform/<arch>/DatabaseWorkerMemory.cpp).
uint64_t MeasuredDatabaseWorkerPeakBytes();

// Added to the measured figure: the peak moves by a few MiB from round to
// round and run to run, and with the C library's allocator.
const double DATABASE_WORKER_MARGIN = 0.05;

// What the fit check reserves for one database worker whose names and words
// take dataBytes (fullDataBytes at full size) and whose table has rowShare
// of the full-sized rows: its own data, the rest of the measured peak scaled
// by its rows, and the margin.
uint64_t DatabaseWorkerEstimateBytes(uint64_t dataBytes, uint64_t fullDataBytes, double rowShare);
