#pragma once
// The soak: one processor test run back to back for a number of minutes,
// each run as long as the record's duration and with its workers started
// anew as in any run, while a watch samples the machine once a second.
// Every run goes through the run session like a run of a sequence (its
// evidence, its verdicts), but stands alone: the record's entry is reset
// after each, so a soak adds up to nothing and no results file is made of
// it. What it leaves is a SoakRecord; its summary is SummarizeSoak's.

#include <functional>
#include <optional>
#include <string>

#include "evidence/MachineProcessors.h"
#include "evidence/SoakRecord.h"
#include "probes/SoakSampler.h"
#include "results/Baseline.h"
#include "run/Sequences.h"

// The longest soak, in minutes.
const int MOST_SOAK_MINUTES = 120;

struct SoakPlan {
    int test = CPU_TEST_SIMD;
    int minutes = 1;
    std::string cpus;  // --cpus as chosen, for the record; "" for every processor
};

// What a soak tells whoever shows it, besides what its runs tell the
// steps' progress display (RunProgress: before and after each run).
class SoakProgress {
public:
    virtual ~SoakProgress() = default;
    // What the machine lets the soak see is known; the first run is next.
    virtual void SoakStarting(const SoakRecord& record);
    // A run is over: the record's last run, with every sample so far.
    virtual void SoakRunDone(const SoakRecord& record);
};

// Runs the plan's test until its minutes are up (a run that starts before
// then runs to its end) or until `stopAsked` answers true between two runs;
// a soak that stopped early is partial. The steps' session must have begun
// its sequence (its kinds name the record's). Leaves the test's entry at
// the sustained runs' median, for the screen.
SoakRecord RunSoak(const SoakPlan& plan, Baseline& b, const SequenceSteps& steps, SoakWatch& watch,
                   SoakProgress* progress, const std::function<bool()>& stopAsked);

// The processor the sampler is best pinned to: one this process may use
// that no worker does (of the workers' first processor's kind where there
// is one), so its effective clock disturbs none; none when the workers may
// run anywhere (`workerCpus` empty) or use every such processor.
std::optional<int> SamplerCpu(const MachineProcessors& machine, const CpuNumbers& workerCpus);
