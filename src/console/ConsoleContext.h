#pragma once
// What every console mode works with: the environment, the record, the
// options as read, and the run session; with the few things every mode
// does alike (refusing, the progress display, the idle check, signals).

#include <ostream>
#include <string>
#include <utility>

#include "console/ConsoleOptions.h"
#include "console/ConsoleRun.h"
#include "console/RunSession.h"

class ConsoleContext {
public:
    ConsoleContext(const ConsoleEnvironment& env, Baseline& record, std::string program)
        : mEnv(env),
          mOut(*env.out),
          mErr(*env.err),
          mProgram(std::move(program)),
          mRecord(record),
          mSession(env.gatherEvidence, env.speedProbes, env.processorSources) {}

    const ConsoleEnvironment& mEnv;
    std::ostream& mOut;
    std::ostream& mErr;
    const std::string mProgram;
    Baseline& mRecord;
    ConsoleOptions mOptions;
    RunSession mSession;

    // The reason, then the usage text, on standard error; the status of a
    // refused command line. Control characters in the reason (it may quote
    // what was typed) are shown escaped.
    int Refuse(const std::string& reason);
    // "<program>: <message>" on standard error.
    void Say(const std::string& message);
    // The environment's steps with this run's display and session.
    SequenceSteps StepsWith(StatusDisplay display);
    // Where the results text goes: standard output, or standard error when
    // the JSON document takes standard output.
    std::ostream& TextOut() { return JsonToStandardOutput() ? mErr : mOut; }
    bool JsonToStandardOutput() const { return mOptions.jsonPath == "-"; }
    // INTERRUPTED_EXIT_STATUS once a stop was asked for, else 0.
    int InterruptedStatus() const;
    void TakeOverSignals();
    // Before a sequence: whether others keep the machine busy, after waiting
    // for quiet when asked; "" when it is quiet or cannot be told.
    std::string IdleCheckMessage();
};
