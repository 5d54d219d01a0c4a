#pragma once
// Where a process or a thread ran: the processor it last ran on, from the
// "processor" field (39) of /proc/<pid>/stat or /proc/<pid>/task/<tid>/stat,
// and how often the scheduler moved it, from "se.nr_migrations" of the
// matching sched file where the kernel keeps that count. A placement track
// gathers the readings of one process over a span: every processor it was
// seen on and its migrations, counted from the processor changes between
// readings where the kernel's count is missing.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "sysinfo/CpuList.h"

struct PlacementReading {
    int processor = 0;
    std::optional<uint64_t> migrations;  // the kernel's count since the process began
};

// The processor field of a stat text; nothing for a text cut short or not
// a number there.
std::optional<int> ParseLastProcessor(const std::string& statText);
// se.nr_migrations of a sched text; nothing where it has none.
std::optional<uint64_t> ParseMigrations(const std::string& schedText);

// The process `pid`, or its thread `tid` when that is not 0, from the files
// under `root` + /proc; nothing once it has gone.
std::optional<PlacementReading> ReadPlacement(pid_t pid, pid_t tid = 0, const std::string& root = "");

class PlacementTrack {
public:
    void Add(const PlacementReading& reading);

    int Readings() const { return mReadings; }
    // Every processor it was seen on.
    const CpuNumbers& Processors() const { return mProcessors; }
    std::optional<int> LastProcessor() const { return mLastProcessor; }
    // The kernel's count between the first and the last reading that had
    // it, or the processor changes seen between readings where they are more.
    uint64_t Migrations() const;

private:
    int mReadings = 0;
    CpuNumbers mProcessors;
    std::optional<int> mLastProcessor;
    uint64_t mChanges = 0;
    std::optional<uint64_t> mFirstCount;
    std::optional<uint64_t> mLastCount;
};
