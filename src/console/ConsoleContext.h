#pragma once
// What every console mode works with: the environment, the record, the
// options as read, and the run session; with the few things every mode
// does alike (refusing, the progress display, the idle check, signals).

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/OutputTarget.h"
#include "console/ConsoleEnvironment.h"
#include "console/ConsoleOptions.h"
#include "console/RunDisplay.h"
#include "run/RunSession.h"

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
    // Where --json and --report write, once chosen (ChooseOutputs).
    OutputTarget mJsonTarget;
    OutputTarget mReportTarget;

    // The reason, then the usage text, on standard error; the status of a
    // refused command line.
    int Refuse(const std::string& reason);
    // "<program>: <message>" on standard error. Messages quote what was
    // typed, file names and what files hold: in both, every character a
    // terminal would act on is shown as an escape (VisibleText).
    void Say(const std::string& message);
    // The environment's steps with this run's display and session.
    SequenceSteps StepsWith(RunDisplay& display);
    // Where the results text goes: standard output, or standard error when
    // the JSON document or the report takes standard output.
    std::ostream& TextOut() { return JsonToStandardOutput() || ReportToStandardOutput() ? mErr : mOut; }
    bool JsonToStandardOutput() const;
    bool ReportToStandardOutput() const;
    // Chooses where --json and --report write, before anything runs or is
    // written: never over one of `inputs` or the evidence beside them, nor
    // under a results file's name; why not, or "".
    std::string ChooseOutputs(const std::vector<std::string>& inputs);
    // Writes `contents` to a chosen target (`what` names it in the message);
    // false after saying why not.
    bool WriteTo(const OutputTarget& target, const std::string& what, const std::string& contents);
    // Once a mode is done: standard output flushed, and a status of 1 with a
    // message when what it was given was lost; else `status`.
    int FinishStandardOutput(int status);
    // INTERRUPTED_EXIT_STATUS once a stop was asked for, else 0.
    int InterruptedStatus() const;
    void TakeOverSignals();
    // Before a sequence: whether others keep the machine busy, after waiting
    // for quiet when asked; "" when it is quiet or cannot be told.
    std::string IdleCheckMessage();
};
