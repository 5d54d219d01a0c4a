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

// MemAvailable of a /proc/meminfo-style file in bytes, or -1 when the file
// cannot be read or has no such line (kernels before 3.14).
int64_t ReadMemAvailable(const std::string& meminfoPath);

// The figure the memory tests use. Tests replace the source; an empty
// function restores /proc/meminfo.
using MemAvailableSource = std::function<int64_t()>;
void SetMemAvailableSource(MemAvailableSource source);
int64_t CurrentMemAvailable();

// True when `bytes` fit in the available memory, or when it is unknown (the
// allocation then decides, as it always did).
bool FitsInAvailableMemory(uint64_t bytes);

// malloc of `bytes`, or of `fallbackBytes` when `bytes` would not fit in the
// available memory or cannot be allocated; `bytes` is set to the size
// obtained. nullptr when neither can be had (a fallback that would not fit
// is not tried). Every early fallback is logged.
void* AllocateWithFallback(size_t& bytes, size_t fallbackBytes);
