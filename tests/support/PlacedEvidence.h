#pragma once
// Evidence files of the recorded two-processor virtual machine whose
// processor 1 probes 25% faster than processor 0 (two speed classes), as a
// run writes them: the integer test's two workers on both classes (mixed),
// the single-threaded test's worker on a chosen processor, and the integer
// test once more on each class alone.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "probes/SequenceProbes.h"
#include "results/Baseline.h"
#include "sidecar/EvidenceDocument.h"
#include "support/ScratchDirectory.h"

inline MachineProcessors TwoClassMachine() {
    SpeedProbes probes{[](int cpu) {
                           ProcessorSpeed speed;
                           speed.cpu = cpu;
                           speed.medianMops = cpu == 1 ? 3954 : 3159;
                           return speed;
                       },
                       [](int cpu) {
                           MemorySpeed speed;
                           speed.cpu = cpu;
                           return speed;
                       }};
    ProcessorSources sources{std::string(OMBRIX_FIXTURES) + "/sysinfo/kinds/x86-vm-epyc", [] {
                                 return AllowedCpus{{0, 1}, ""};
                             }};
    SequenceProbes sequence(probes, sources);
    sequence.StartSequence();
    return sequence.Machine();
}

// A run of `test` that gave `value` (as the record holds it), its workers on `workerCpus`.
inline RunEvidence PlacedRun(int test, double value, const MachineProcessors& machine,
                             const std::vector<int>& workerCpus) {
    RunEvidence run;
    run.test = test;
    run.value = value;
    run.spanSeconds = 3;
    run.workerSpan = true;
    for (size_t i = 0; i < workerCpus.size(); i++) {
        PlacementEvidence placement;
        placement.who = "worker " + std::to_string(i);
        placement.processors = {machine.Place(workerCpus[i])};
        placement.readings = 13;
        run.placement.push_back(placement);
    }
    return run;
}

// Writes the evidence file beside `resultsPath` for the record `b`, its
// single-threaded run placed on processor `singleCpu`.
inline void WritePlacedEvidence(const Baseline& b, const std::string& resultsPath, int singleCpu) {
    MachineProcessors machine = TwoClassMachine();
    EvidenceExtras extras;
    extras.processors = &machine;
    extras.perKind = true;
    for (int kind = 0; kind < 2; kind++) {
        const ProcessorKind& processors = machine.kinds[kind];
        double value = b.mTestResults[CPU_TEST_INTEGER] / (kind + 1);
        RunEvidence run = PlacedRun(CPU_TEST_INTEGER, value, machine, processors.cpus);
        extras.kindRuns.push_back({kind, KindName(processors), processors.cpus, CPU_TEST_INTEGER, value, run});
    }
    // One run of each test, which made the record's figure.
    std::vector<RunEvidence> runs = {
        PlacedRun(CPU_TEST_INTEGER, b.mTestResults[CPU_TEST_INTEGER], machine, {0, 1}),
        PlacedRun(CPU_TEST_SINGLE_THREAD, b.mTestResults[CPU_TEST_SINGLE_THREAD], machine, {singleCpu})};
    std::string error;
    ASSERT_TRUE(WriteEvidenceFile(resultsPath, EvidenceDocument(b, runs, "", extras), error)) << error;
}
