// The per-processor speed probe and the memory probe, run for real in
// pinned children on this machine's processors, and the ways such a child
// can fail: a processor the kernel will not pin to, a child that hangs, a
// child that dies.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "probes/MemoryProbe.h"
#include "probes/PinnedChild.h"
#include "probes/ProcessorSpeedProbe.h"
#include "support/ChildProcesses.h"
#include "support/ScratchDirectory.h"
#include "sysinfo/Affinity.h"

namespace {

// Each test hands a processor number to a probe and reads back a result holding either figures or
// a problem text, so a failed probe is checked as data, not as an exception. Allowed() supplies
// processors that can be pinned to, and number 1000 stands for one the kernel refuses. The
// PinnedChild tests also check that no child process is left behind. The buffer test starts no
// probe: it builds cache size files under a scratch root and checks the size chosen from them.
const int64_t SECOND_NS = 1000000000;
// Long enough for a busy machine under emulation: a child that answers ends
// the wait at once.
const int64_t PATIENT_NS = 30 * SECOND_NS;

// A failed query is reported with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value. Callers that take front() need at least one processor in the
// list.
CpuNumbers Allowed() {
    AllowedCpus allowed = QueryAllowedCpus();
    EXPECT_EQ(allowed.problem, "");
    return allowed.cpus;
}

TEST(PinnedChild, TheBodyRunsOnTheProcessorAskedFor) {
    for (int cpu : Allowed()) {
        ChildFigures answer = RunPinnedChild(
            cpu,
            [] {
                // The number is read inside the child, so it shows where the body really ran. The
                // 0.5 checks that a fraction survives the way back; both values are exact in
                // binary, so comparing with == is sound.
                return std::vector<double>{static_cast<double>(sched_getcpu()), 0.5};
            },
            PATIENT_NS);
        EXPECT_EQ(answer.problem, "");
        EXPECT_EQ(answer.figures, (std::vector<double>{static_cast<double>(cpu), 0.5}));
    }
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(PinnedChild, AChildThatCannotAnswerGivesTheReasonAndIsReaped) {
    struct Case {
        const char* what;
        int cpu;
        std::function<std::vector<double>()> body;
        int64_t deadlineNs;
        // Only a part of the expected text: it is searched for within the answer's problem.
        std::string problem;
    };
    // The cases other than the refused processor use an allowed one, so their failure comes from
    // the body and not from pinning.
    int cpu = Allowed().front();
    for (const Case& c : std::vector<Case>{
             {"a processor outside the machine", 1000, [] { return std::vector<double>{1}; }, PATIENT_NS,
              "the probe on processor 1000: sched_setaffinity to processors 1000: Invalid argument"},
             {"a hang", cpu,
              [] {
                  // pause() returns once a signal handler has run, so the loop keeps the child
                  // hanging until the deadline of 1000000000 / 5 ns, the 0.2 s in the expected
                  // text.
                  for (;;) pause();
                  return std::vector<double>{};
              },
              SECOND_NS / 5, "did not finish within 0.2 s and was stopped"},
             {"an exception", cpu, []() -> std::vector<double> { throw std::runtime_error("no memory"); }, PATIENT_NS,
              "the probe on processor " + std::to_string(cpu) + ": it failed: no memory"},
             {"a crash", cpu,
              [] {
                  // SIGKILL cannot be caught, so the child ends here and the return below is never
                  // reached.
                  raise(SIGKILL);
                  return std::vector<double>{1};
              },
              PATIENT_NS, "ended by signal 9 without an answer"},
         }) {
        SCOPED_TRACE(c.what);
        ChildFigures answer = RunPinnedChild(c.cpu, c.body, c.deadlineNs);
        EXPECT_NE(answer.problem.find(c.problem), std::string::npos) << answer.problem;
        EXPECT_TRUE(answer.figures.empty());
        // Checked within the loop, so a child left over is reported under the case that left it.
        EXPECT_TRUE(NoChildrenLeft());
    }
}

TEST(SpanClock, AThreadThatSleptRanForLittleOfTheSpan) {
    SpanClock clock;
    usleep(50000);
    SpanTimes span = clock.Elapsed();
    // 50000 µs are 50000000 ns, and a completed sleep is never shorter than asked, so this bound
    // needs no slack. The share below gets a wide one.
    EXPECT_GE(span.wallNs, 50000000);
    EXPECT_LT(span.SharePercent(), 50);
}

TEST(ProcessorSpeedProbe, GivesEveryAllowedProcessorAFigureAndARefusedOneItsReason) {
    CpuNumbers cpus = Allowed();
    // The refused processor goes last: the loop below stops one short of it, and back() picks it
    // out.
    cpus.push_back(1000);
    SpeedProbeSettings settings;
    settings.repetitions = 3;
    settings.timingNs = 5000000;
    settings.deadlineNs = PATIENT_NS;
    std::vector<ProcessorSpeed> speeds = ProbeProcessorSpeeds(cpus, settings);
    // An ASSERT, since the indexing below relies on one result for each processor asked for.
    ASSERT_EQ(speeds.size(), cpus.size());
    for (size_t i = 0; i + 1 < speeds.size(); i++) {
        SCOPED_TRACE(speeds[i].cpu);
        EXPECT_EQ(speeds[i].problem, "");
        ASSERT_EQ(speeds[i].timingsMops.size(), 3u);
        for (double timing : speeds[i].timingsMops) EXPECT_GT(timing, 0);
        // The optionals must hold a value before they are dereferenced below.
        ASSERT_TRUE(speeds[i].medianMops);
        ASSERT_TRUE(speeds[i].runSharePercent);
        EXPECT_GT(*speeds[i].runSharePercent, 0);
        EXPECT_GE(*speeds[i].medianMops, *std::min_element(speeds[i].timingsMops.begin(), speeds[i].timingsMops.end()));
    }
    EXPECT_NE(speeds.back().problem.find("Invalid argument"), std::string::npos);
    EXPECT_FALSE(speeds.back().medianMops);
    ProcessorSpeeds medians = MedianSpeeds(speeds);
    // A processor without a median is left out of the map: with four allowed processors, five are
    // probed and four remain.
    EXPECT_EQ(medians.size(), cpus.size() - 1);
    EXPECT_EQ(medians.count(1000), 0u);
}

TEST(MemoryProbe, TheBufferIsSeveralTimesTheLargestCache) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> sizes;  // index directory -> size file
        // Four times the largest cache, within limits: 4 × 32 MiB gives 128, while 4 × 512 KiB is
        // only 2 MiB and is raised to 16, and 4 × 260 MiB is 1040 MiB and is held to 256. Without
        // any cache size it is 64.
        size_t mib;
        const char* source;
    };
    for (const Case& c : std::vector<Case>{
             {"a board's 512 KiB L2",
              {{"index0", "32K\n"}, {"index1", "32K\n"}, {"index2", "512K\n"}},
              16,
              "16 MiB: at least 4 times the largest cache, 512 KiB"},
             {"a desktop's 32 MiB L3", {{"index0", "48K\n"}, {"index3", "32768K\n"}}, 128, "largest cache, 32768 KiB"},
             {"a server's 260 MiB L3", {{"index3", "266240K\n"}}, 256, "256 MiB"},
             {"a size in megabytes", {{"index2", "2M\n"}}, 16, "2048 KiB"},
             {"no cache directory", {}, 64, "fixed 64 MiB: no cache size in"},
             {"garbage beside a good size",
              {{"index0", "32K\n"}, {"index2", "big\n"}},
              16,
              "size: 'big' is not a size"},
         }) {
        SCOPED_TRACE(c.what);
        // A new root for each case, so no index directory of an earlier case is found.
        ScratchDirectory root;
        for (const auto& [index, size] : c.sizes) {
            std::string directory = root.File("sys/devices/system/cpu/cpu0/cache/" + index);
            std::filesystem::create_directories(directory);
            WriteFileText(directory + "/size", size);
        }
        MemoryProbeBuffer buffer = ChooseMemoryProbeBuffer(root.Path());
        EXPECT_EQ(buffer.bytes, c.mib * 1048576);
        EXPECT_NE(buffer.source.find(c.source), std::string::npos) << buffer.source;
    }
}

TEST(MemoryProbe, MeasuresReadsAndDependentLoads) {
    MemoryProbeSettings settings;
    settings.repetitions = 3;
    settings.timingNs = 2000000;
    // Not a power of two on purpose: the 3 MiB asked for must come back as 4 MiB.
    settings.bufferBytes = 3 * 1048576;
    settings.deadlineNs = PATIENT_NS;
    MemorySpeed speed = ProbeMemorySpeed(Allowed().front(), settings);
    EXPECT_EQ(speed.problem, "");
    EXPECT_EQ(speed.buffer.bytes, 4u * 1048576);  // a power of two for the chain
    ASSERT_EQ(speed.readMBps.size(), 3u);
    ASSERT_EQ(speed.nsPerLoad.size(), 3u);
    for (double figure : speed.readMBps) EXPECT_GT(figure, 0);
    for (double figure : speed.nsPerLoad) EXPECT_GT(figure, 0);
    EXPECT_TRUE(speed.medianReadMBps && speed.medianNsPerLoad && speed.runSharePercent);

    // The settings are the ones that just worked, so only the processor number can cause the
    // refusal.
    MemorySpeed refused = ProbeMemorySpeed(1000, settings);
    EXPECT_NE(refused.problem.find("Invalid argument"), std::string::npos);
    EXPECT_FALSE(refused.medianReadMBps);
}

}  // namespace
