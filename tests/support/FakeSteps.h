#pragma once
// Recording stand-ins for the runners and score steps: every call lands in
// one log, and each run delivers what the test scripted for it.

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run/RunSession.h"
#include "console/ScreenText.h"
#include "run/Sequences.h"
#include "evidence/Departures.h"

namespace fake {

// What one run does to its test's entry.
struct Run {
    enum Kind { Adds, AddsZero, AddsNothing } kind;
    double value;
    std::string noResultBecause;  // noted as a departure when not empty
};
inline Run Adds(double value) { return {Run::Adds, value}; }
inline Run AddsZero() { return {Run::AddsZero, 0}; }
inline Run AddsNothing() { return {Run::AddsNothing, 0}; }
inline Run FailsBecause(const std::string& why) { return {Run::AddsNothing, 0, why}; }

struct Recorder {
    std::vector<std::string> calls;
    std::map<int, std::vector<Run>> script;  // per test, one entry per run; default adds 100
    std::map<int, int> runsSoFar;
    int statusCount = 0;
    std::vector<std::string> runningTexts;           // what the running row showed at each display
    std::vector<std::array<int, NUM_TESTS>> states;  // TestStatus at each display
};

inline Recorder& recorder() {
    static Recorder instance;
    return instance;
}

// The session the fake steps keep their sequence's state in.
inline std::unique_ptr<RunSession>& SessionSlot() {
    static std::unique_ptr<RunSession> session(new RunSession());
    return session;
}
inline RunSession& Session() { return *SessionSlot(); }

inline void Reset() {
    recorder() = Recorder();
    SessionSlot().reset(new RunSession());
}

inline void RunTest(int test, Baseline& b, const RunContext& context) {
    Recorder& r = recorder();
    int index = r.runsSoFar[test]++;
    r.calls.push_back("run " + std::to_string(test));
    Run run = Adds(100);
    auto scripted = r.script.find(test);
    if (scripted != r.script.end() && index < static_cast<int>(scripted->second.size())) {
        run = scripted->second[index];
    }
    if (run.kind == Run::Adds) b.mTestResults[test] += run.value;
    if (!run.noResultBecause.empty() && context.departures != nullptr) {
        context.departures->Note(Departure::NoResult, run.noResultBecause);
    }
    if (test == CPU_TEST_ENCRYPTION && run.kind == Run::Adds) {
        for (double& sub : b.mCpuSubResultsEncryption) sub += run.value;
    }
}

inline void ResetScore(int test, Baseline& b) {
    recorder().calls.push_back("reset " + std::to_string(test));
    b.mTestResults[test] = 0;
    if (test == CPU_TEST_ENCRYPTION) {
        for (double& sub : b.mCpuSubResultsEncryption) sub = 0;
    }
}

// Divides by the runs it is given, as the real step does.
inline void AverageScore(int test, Baseline& b, int runs) {
    recorder().calls.push_back("average " + std::to_string(test) + " /" + std::to_string(runs));
    b.mTestResults[test] /= runs;
    if (test == CPU_TEST_ENCRYPTION) {
        for (double& sub : b.mCpuSubResultsEncryption) sub /= runs;
    }
}

inline void UpdateCpuTresk(Baseline& b) {
    recorder().calls.push_back("cpu tresk");
    b.mCpuTresk = 1650;
}

inline void UpdateMemTresk(Baseline& b) {
    recorder().calls.push_back("memory tresk");
    b.mMemTresk = 1000;
}

inline void ShowStatus(Baseline& b, const RunSession& session) {
    Recorder& r = recorder();
    r.statusCount++;
    r.calls.push_back("status");
    std::array<int, NUM_TESTS> states;
    for (int test = 0; test < NUM_TESTS; test++) {
        states[test] = session.TestStatus[test];
        if (session.TestStatus[test] == TEST_RUNNING) r.runningTexts.push_back(TestStatusText(test, b, session));
    }
    r.states.push_back(states);
}

// Records the status before each run and once a group is scored, as the
// screen shows it.
class StatusRecorder : public RunProgress {
public:
    void RunStarting(Baseline& b, const RunSession& session, int) override { ShowStatus(b, session); }
    void GroupScored(Baseline& b, const RunSession& session) override { ShowStatus(b, session); }
};

inline StatusRecorder& Progress() {
    static StatusRecorder progress;
    return progress;
}

inline SequenceSteps Steps() {
    return SequenceSteps{RunTest,        RunTest,        ResetScore,  AverageScore,
                         UpdateCpuTresk, UpdateMemTresk, &Progress(), &Session()};
}

}  // namespace fake
