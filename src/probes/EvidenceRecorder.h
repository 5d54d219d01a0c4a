#pragma once
// Gathers the evidence of each test run from the parent process. Around a
// run (BeginRun, EndRun, while no worker runs) it measures the effective
// clock and, given the sequence's probes, runs their speed check; as the
// coordinator's watcher it reads the machine's and the workers' processor
// time when the workers are released and when their span ends, and sleeps
// between a few clock, heat and placement samples a second in between. A
// run without workers of its own (the memory tests that run in this
// process) is covered from BeginRun to EndRun instead, its placement being
// this process's. A reading that should be there and could not be taken
// (others' load, a worker's share) is noted in the run's evidence with its
// reason.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "probes/ClockProbe.h"
#include "probes/Placement.h"
#include "probes/ProcStat.h"
#include "evidence/RunEvidence.h"
#include "probes/SequenceProbes.h"
#include "workers/Coordinator.h"

class EvidenceRecorder : public RunWatcher {
public:
    // Samples during a span are this far apart (a few a second at most).
    static constexpr int64_t SAMPLE_INTERVAL_NS = 250000000;

    // The sequence's kinds name the processors of the placement, and its
    // probes make the speed check; nullptr: neither.
    void UseSequenceProbes(SequenceProbes* probes) { mProbes = probes; }
    // `root` is the root of the file tree the readings come from ("" for
    // the machine's own).
    explicit EvidenceRecorder(std::string root = "") : mRoot(std::move(root)) {}

    void BeginRun(int test, int iteration);
    // With the speed check of the probes on the processors this process may
    // use, before the run here and after it in EndRun.
    void BeginRun(int test, int iteration, ProbeKind check);
    RunEvidence EndRun(double value, std::vector<DepartureNote> departures);

    void Released(WorkerLauncher& launcher, int workers, int64_t startNs) override;
    void DuringRun(int64_t untilNs) override;

private:
    struct Snapshot {
        int64_t ns = 0;
        std::optional<MachineTimes> machine;
        std::optional<uint64_t> ownTicks;                  // this process and the workers
        std::string loadFailure;                           // why machine or ownTicks is missing
        std::vector<std::optional<uint64_t>> workerRunNs;  // per worker
        std::vector<std::string> workerFailures;           // per worker: why its run time is missing
        std::vector<TimeInState> timesInState;
    };
    // One process or thread whose placement is followed.
    struct Followed {
        std::string who;
        pid_t pid;
        pid_t tid;  // 0: the process itself
        PlacementTrack track;
        std::optional<int> startCpu;
    };

    Snapshot Take();
    void Sample();
    void CoverSpan(const Snapshot& start, const Snapshot& end);
    void FollowLaunched(WorkerLauncher& launcher, int workers);
    void ReadPlacements();
    void KeepPlacements();
    void CoverLoad(const Snapshot& start, const Snapshot& end);
    void CoverWorkerShares(const Snapshot& start, const Snapshot& end);

    std::string mRoot;
    RunEvidence mRun;
    std::vector<pid_t> mWorkers;
    Snapshot mRunStart;
    Snapshot mSpanStart;
    bool mSpanSeen = false;
    std::vector<double> mFrequencies;
    std::map<std::string, ThermalEvidence> mThermal;
    std::vector<std::string> mZoneOrder;
    SequenceProbes* mProbes = nullptr;
    std::optional<ProbeKind> mCheck;
    CpuNumbers mRunCpus;
    std::vector<Followed> mFollowed;
    int mSpans = 0;
};
