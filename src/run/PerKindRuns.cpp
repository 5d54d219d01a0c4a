/*
 * Repeats the completed processor tests on each kind of processor the process may use. RunPerKind
 * cuts the machine's kinds down to the allowed processors, confines the process to one kind at a
 * time and has RunOnKind run the tests there; the figures go to the session's kind runs. The
 * original confinement is put back at the end, and whatever went wrong comes back as lines of
 * text.
 */
#include "run/PerKindRuns.h"

#include "results/TestCatalog.h"
#include "sysinfo/Affinity.h"

namespace {

// "cpu4-7 (Cortex-A76 2400 MHz)".
std::string KindText(const ProcessorKind& kind) {
    return "cpu" + FormatCpuList(kind.cpus) + " (" + KindName(kind) + ")";
}

// Every test once on the kind's processors, into a copy of the record with
// one worker per processor of the kind.
void RunOnKind(const Baseline& record, const SequenceSteps& steps, int kindIndex, const ProcessorKind& kind,
               const std::vector<int>& tests) {
    RunSession& session = *steps.session;
    for (int test : tests) {
        if (steps.progress != nullptr) {
            steps.progress->KindRunStarting(std::string(TEST_CATALOG[test].name) + " on " + KindText(kind));
        }
        Baseline copy = record;
        copy.mNumTestProcesses = static_cast<int>(kind.cpus.size());
        copy.mTestIterations = 1;
        // The entry is reset before the run because it is handed on below as the run's whole
        // figure, with no earlier value subtracted.
        steps.resetScore(test, copy);
        RunContext run = session.BeginKindRun(test);
        steps.runCpuTest(test, copy, run);
        session.EndKindRun(test, kindIndex, kind, copy.mTestResults[test]);
    }
}

}  // namespace

std::vector<ProcessorKind> KindsWithin(const std::vector<ProcessorKind>& kinds, const CpuNumbers& cpus) {
    std::vector<ProcessorKind> within;
    for (const ProcessorKind& kind : kinds) {
        ProcessorKind cut = kind;
        cut.cpus.clear();
        for (int cpu : kind.cpus) {
            if (ContainsCpu(cpus, cpu)) cut.cpus.push_back(cpu);
        }
        // Kinds 0-3 and 4-7 within processors 2, 3 and 4 become 2-3 and 4; within 2 and 3 alone
        // the second kind is dropped, so no returned kind is empty.
        if (!cut.cpus.empty()) within.push_back(cut);
    }
    return within;
}

std::vector<int> CompletedProcessorTests(const RunSession& session) {
    std::vector<int> tests;
    const TestGroupDescriptor& group = TEST_GROUPS[CPU_TEST_GROUP];
    for (int test = group.firstTest; test <= group.lastTest; test++) {
        if (session.TestStatus[test] == TEST_COMPLETE) tests.push_back(test);
    }
    return tests;
}

std::vector<std::string> RunPerKind(const Baseline& record, const SequenceSteps& steps) {
    RunSession& session = *steps.session;
    AllowedCpus allowed = QueryAllowedCpus();
    if (!allowed.problem.empty()) return {"--per-kind: nothing added: " + allowed.problem};
    const std::vector<ProcessorKind>& machineKinds = session.Processors().kinds;
    std::vector<ProcessorKind> kinds = KindsWithin(machineKinds, allowed.cpus);
    // An empty list ends here too, and the message then goes without its parentheses.
    if (kinds.size() < 2) {
        std::string line = DescribeKinds(kinds);
        return {"--per-kind: the processors of this run are all of one kind" + (line.empty() ? "" : " (" + line + ")") +
                ": nothing added"};
    }
    std::vector<int> tests = CompletedProcessorTests(session);
    std::vector<std::string> notes;
    for (const ProcessorKind& kind : kinds) {
        std::string refusal = ConfineToCpus(kind.cpus);
        if (!refusal.empty()) {
            notes.push_back("--per-kind: " + KindText(kind) + " left out: " + refusal);
            // Running anyway would file figures from other processors under this kind.
            continue;
        }
        // The index refers to the machine's full list, since the cut list may have lost kinds and
        // shifted positions. KindsWithin returns no empty kind, so front() is valid.
        RunOnKind(record, steps, KindOf(machineKinds, kind.cpus.front()), kind, tests);
    }
    // Needed after the last kind, or the process would stay on that kind's processors.
    std::string restored = ConfineToCpus(allowed.cpus);
    if (!restored.empty()) notes.push_back("--per-kind: " + restored);
    return notes;
}
