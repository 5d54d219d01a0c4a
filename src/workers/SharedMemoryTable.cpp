/*
 * Creates the table as an anonymous MAP_SHARED mapping, which stays common to parent and child
 * after fork, where heap memory would become separate copies.
 */
#include "workers/SharedMemoryTable.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

MEMORY_TABLE* MapSharedTable() {
    void* table = mmap(nullptr, sizeof(MEMORY_TABLE), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (table == MAP_FAILED) {
        std::fprintf(stderr, "cannot map shared test table: %s\n", std::strerror(errno));
        std::exit(EXIT_FAILURE);
    }
    return static_cast<MEMORY_TABLE*>(table);
}

MEMORY_TABLE* const mTable = MapSharedTable();
