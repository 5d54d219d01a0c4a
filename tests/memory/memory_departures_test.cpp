// Departures are noted where the work is reduced, and taken once.

#include <gtest/gtest.h>

#include <cstdlib>

#include "memory/Database.h"
#include "memory/MemoryWorkloads.h"
#include "support/MemoryTestSupport.h"
#include "evidence/Departures.h"
#include "workers/RunContext.h"

namespace {

const size_t MIB = 1048576;

TEST(Departures, TheMemoryFitChecksNoteWhatTheyReduceOrRefuse) {
    ScratchWorkingDirectory scratch;  // the checks also write the debug log
    DepartureList departures;
    struct Case {
        const char* name;
        int64_t available;
        // A plain function pointer accepts only lambdas without captures, which is why the list is
        // handed in as an argument.
        void (*run)(DepartureList* departures);
        Departure kind;
        const char* detail;
    };
    // The 786432 bytes of the second row hold half a MiB but not a whole one, and the 1024 bytes
    // of the third hold neither. Two database workers fit where three are asked for. Four threads
    // want 128 MiB each, 512 in all; at half a share they need 256, which fits in 300.
    const Case cases[] = {
        {"buffer fits", -1,
         [](DepartureList* departures) {
             // The size is passed in a variable because the call writes back the size it obtained.
             size_t bytes = MIB;
             std::free(AllocateWithFallback(bytes, MIB / 2, departures));
         },
         Departure::NoResult, nullptr},
        {"half buffer", 3 * MIB / 4,
         [](DepartureList* departures) {
             size_t bytes = MIB;
             std::free(AllocateWithFallback(bytes, MIB / 2, departures));
         },
         Departure::SmallerBuffer, "a 1 MiB buffer does not fit in the 0 MiB available: 512 KiB used instead"},
        {"no buffer", 1024,
         [](DepartureList* departures) {
             size_t bytes = MIB;
             std::free(AllocateWithFallback(bytes, MIB / 2, departures));
         },
         Departure::NoResult, "a 1 MiB buffer does not fit in the 0 MiB available, nor does one of 512 KiB"},
        {"fewer database workers", static_cast<int64_t>(FULL_DATABASE_WORKLOAD.MemoryBytes()) * 2,
         [](DepartureList* departures) { DatabaseWorkersThatFit(3, FULL_DATABASE_WORKLOAD, departures); }, Departure::FewerWorkers, nullptr},
        {"threads share half", 300 * static_cast<int64_t>(MIB), [](DepartureList* departures) { ThreadedBufferSize(4, departures); }, Departure::SmallerBuffer,
         "512 MiB for 4 threads do not fit in the 300 MiB available: each thread used half its share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PretendMemAvailable available(c.available);
        c.run(&departures);
        std::vector<DepartureNote> notes = departures.Take();
        // A negative figure means that the available memory is unknown, so nothing is reduced and
        // no note is due. The kind given in that row is not compared.
        if (c.available < 0) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].kind, c.kind);
        // A null detail leaves the wording unchecked and compares the kind alone.
        if (c.detail != nullptr) {
            EXPECT_EQ(notes[0].detail, c.detail);
        }
        EXPECT_TRUE(departures.Take().empty());  // taken once
    }
}

TEST(Departures, EveryKindHasAName) {
    for (Departure kind : {Departure::FewerWorkers, Departure::SmallerBuffer, Departure::WorkerLost,
                           Departure::TimedOut, Departure::NotStarted, Departure::NoResult}) {
        // The kinds are listed by hand, so a new one is covered only once it is added above.
        EXPECT_STRNE(DepartureName(kind), "departure");
    }
}

}  // namespace
