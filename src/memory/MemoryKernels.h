#pragma once
// The three innermost memory loops, written in assembly per architecture
// (src/platform/<arch>/MemoryKernels.S) so that every access is made exactly
// as listed, whatever the compiler would do with a C loop. Each keeps its
// state in registers, makes one access per iteration and decrements the
// count before testing it, so `count` must be at least 1.

#include <cstddef>
#include <cstdint>

extern "C" {

// One 32-bit load per word, at ascending addresses; the values are discarded.
void tests_memASM_read_block(const void* address, size_t count);

// One 32-bit store of `value` per word, at ascending addresses.
void tests_memASM_write_block(void* address, size_t count, uint32_t value);

// Follows `count` links of a pointer chain (each link's first word is the
// address of the next) and returns the address it arrived at.
void* tests_memASM_latency(void* address, size_t count);
}
