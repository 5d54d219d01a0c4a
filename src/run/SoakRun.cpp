/*
 * Repeats one test until its planned time is up and keeps each run's figure in a record instead of
 * a sum. RunSoak fills in the settings, starts the watch and loops; RunOnce takes a run's figure
 * from the change in the test's entry and then resets that entry. SpanWatcher is placed in front
 * of the session's own watcher to put the run's start and end on the soak's clock. Samples are
 * collected between runs, and the summary at the end supplies the entry's final value.
 */
#include "run/SoakRun.h"

#include <chrono>
#include <cmath>

#include "evidence/SoakSummary.h"
#include "evidence/Verdicts.h"
#include "results/TestCatalog.h"
#include "workers/Coordinator.h"

void SoakProgress::SoakStarting(const SoakRecord&) {}
void SoakProgress::SoakRunDone(const SoakRecord&) {}

namespace {

// Notes where a run's span began and ended on the soak's clock, and passes
// everything on to the run's own watcher (the evidence recorder), if any.
class SpanWatcher : public RunWatcher {
public:
    SpanWatcher(SoakWatch& watch, RunWatcher* inner) : mWatch(watch), mInner(inner) {}

    // Only the first release sets the start, while each finish overwrites the end. A run with two
    // timed spans, at 2 to 4 and 5 to 7 seconds, is therefore noted as 2 to 7.
    void Released(WorkerLauncher& launcher, int workers, int64_t startNs) override {
        if (!start) start = mWatch.Seconds();
        if (mInner != nullptr) mInner->Released(launcher, workers, startNs);
    }
    void DuringRun(int64_t untilNs) override {
        if (mInner != nullptr) {
            mInner->DuringRun(untilNs);
        } else {
            // Without an inner watcher the base class's behaviour still applies, as if this
            // wrapper only took the times.
            RunWatcher::DuringRun(untilNs);
        }
    }
    void Finished(const RunReport& report) override {
        end = mWatch.Seconds();
        if (mInner != nullptr) mInner->Finished(report);
    }

    std::optional<double> start;
    std::optional<double> end;

private:
    SoakWatch& mWatch;
    RunWatcher* mInner;
};

void FillSettings(const SoakPlan& plan, const Baseline& b, const RunSession& session, SoakRecord& record) {
    const TestDescriptor& test = TEST_CATALOG[plan.test];
    record.settings.test = plan.test;
    record.settings.testName = test.name;
    record.settings.unit = test.unitText;
    record.settings.minutes = plan.minutes;
    record.settings.durationSeconds = b.mTestDuration;
    record.settings.processes = plan.test == CPU_TEST_SINGLE_THREAD ? 1 : b.mNumTestProcesses;
    record.settings.cpus = plan.cpus;
    record.plannedSeconds = plan.minutes * 60.0;
    const MachineProcessors& machine = session.Processors();
    record.kindsLine = machine.Line();
    for (const ProcessorKind& kind : machine.kinds) record.kinds.push_back({KindName(kind), kind.cpus});
}

std::vector<std::string> VerdictNames(const RunEvidence& evidence) {
    std::vector<std::string> names;
    for (Verdict verdict : JudgeRun(evidence).verdicts) names.push_back(VerdictName(verdict));
    return names;
}

// One run of the test, its figure in the unit its results are shown in.
SoakRun RunOnce(int number, int test, Baseline& b, const SequenceSteps& steps, SoakWatch& watch) {
    RunSession& session = *steps.session;
    double before = b.mTestResults[test];
    // Each run stands alone: only its latest run stays in the session's log.
    RunContext context = session.BeginRun(test, 1);
    SpanWatcher span(watch, context.watcher);
    // Redirects this local context alone; the span lives on the stack, so the context must not
    // outlast this call.
    context.watcher = &span;
    double runStart = watch.Seconds();
    // The processor runner is called whatever the plan names, so plan.test must be a processor
    // test.
    steps.runCpuTest(test, b, context);
    double runEnd = watch.Seconds();
    double added = b.mTestResults[test] - before;
    // The change has to be read before this reset, which lets the next run start from a fresh
    // entry.
    steps.resetScore(test, b);
    session.EndRun(test, 1, added);

    SoakRun run;
    run.number = number;
    // If the workers were never released or never finished, the times around the runner call stand
    // in.
    run.startSeconds = span.start.value_or(runStart);
    run.endSeconds = span.end.value_or(runEnd);
    double divisor = TEST_CATALOG[test].displayDivisor;
    // A failed run, whether its change is zero, negative or not finite, is kept in the record with
    // the value 0.
    run.value = std::isfinite(added) && added > 0 ? added / divisor : 0;
    std::vector<TestRunRecord> logged = session.Log().RunsOf(test);
    if (!logged.empty()) run.verdicts = VerdictNames(logged.back().evidence);
    return run;
}

}  // namespace

SoakRecord RunSoak(const SoakPlan& plan, Baseline& b, const SequenceSteps& steps, SoakWatch& watch,
                   SoakProgress* progress, const std::function<bool()>& stopAsked) {
    RunSession& session = *steps.session;
    SoakRecord record;
    FillSettings(plan, b, session, record);
    watch.Discover(record);
    if (progress != nullptr) progress->SoakStarting(record);

    int test = plan.test;
    session.TestStatus[test] = TEST_RUNNING;
    steps.resetScore(test, b);
    record.startedUnixSeconds =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    watch.Start();
    for (int number = 1;; number++) {
        // Checked only between runs. With one minute planned and runs of 11 seconds, the sixth
        // starts at 55 and ends at 66, and no seventh starts. The first run ignores the time but
        // not a stop request.
        if (stopAsked() || (number > 1 && watch.Seconds() >= record.plannedSeconds)) break;
        session.TestIteration = number;
        session.mRunningTexts[test] = SoakRowText(record);
        if (steps.progress != nullptr) steps.progress->RunStarting(b, session, test);
        record.runs.push_back(RunOnce(number, test, b, steps, watch));
        // Passing the number of samples already held asks only for newer ones, so none is appended
        // twice.
        std::vector<SoakSample> fresh = watch.SamplesAfter(record.samples.size());
        record.samples.insert(record.samples.end(), fresh.begin(), fresh.end());
        double added = record.runs.back().value * TEST_CATALOG[test].displayDivisor;
        if (steps.progress != nullptr) steps.progress->RunFinished(b, session, test, added);
        if (progress != nullptr) progress->SoakRunDone(record);
    }
    record.endedSeconds = watch.Seconds();
    // Judged by time, not by the stop request: stopping at 300 of 600 seconds is partial, stopping
    // at 604 is not.
    record.partial = record.endedSeconds < record.plannedSeconds;
    watch.Finish(record);

    session.mRunningTexts[test].clear();
    session.TestStatus[test] = TEST_COMPLETE;
    SoakSummary summary = SummarizeSoak(record);
    // Converts back from display units to the entry's own; without a sustained figure the entry
    // stays as the last reset left it.
    if (summary.sustained) b.mTestResults[test] = *summary.sustained * TEST_CATALOG[test].displayDivisor;
    return record;
}

std::optional<int> SamplerCpu(const MachineProcessors& machine, const CpuNumbers& workerCpus) {
    if (workerCpus.empty()) return std::nullopt;
    int workerKind = KindOf(machine.kinds, workerCpus.front());
    std::optional<int> other;
    for (const ProcessorIdentity& identity : machine.description.processors) {
        if (!identity.online || !identity.allowed || ContainsCpu(workerCpus, identity.cpu)) continue;
        // The first free processor of the workers' kind wins at once; the first free one of
        // another kind is only remembered. With kinds 0-3 and 4-7, workers on 0 and 1 give 2, and
        // workers on 0-3 give 4.
        if (workerKind >= 0 && KindOf(machine.kinds, identity.cpu) == workerKind) return identity.cpu;
        if (!other) other = identity.cpu;
    }
    return other;
}
