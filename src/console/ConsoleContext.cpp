/*
 * Carries out what the console's modes share: messages on standard error, the choice and writing
 * of the --json and --report outputs, and the checks for a stop or a busy machine. ChooseOutputs
 * must run before WriteTo, since it fills the two targets that WriteTo, TextOut and the modes rely
 * on. FinishStandardOutput comes last, because WriteTo leaves failures of standard output to it.
 */
#include "console/ConsoleContext.h"

#include <cerrno>
#include <cstring>

#include "common/DescriptorOutput.h"
#include "common/TextCheck.h"
#include "console/Interrupts.h"
#include "sidecar/EvidenceDocument.h"

namespace {

// Names kept for the files runs leave behind: an output never takes one.
const std::vector<ReservedEnding> RESERVED_ENDINGS = {{".ox", "results files"},
                                                      {".ox.json", "the evidence beside results files"}};

bool ToStandardOutput(const std::string& path, const OutputTarget& target) {
    // An empty path means the option was not given; its target was then never chosen and its kind
    // says nothing.
    return !path.empty() && target.kind == OutputKind::StandardOutput;
}

}  // namespace

int ConsoleContext::Refuse(const std::string& reason) {
    mErr << mProgram << ": " << VisibleText(reason) << "\n" << UsageText(mProgram);
    return USAGE_EXIT_STATUS;
}

void ConsoleContext::Say(const std::string& message) { mErr << mProgram << ": " << VisibleText(message) << "\n"; }

SequenceSteps ConsoleContext::StepsWith(RunDisplay& display) {
    // A copy, so the environment's own steps stay as they are. It points to the display and to
    // this context's session, which must both outlive it.
    SequenceSteps steps = mEnv.steps;
    steps.progress = &display;
    steps.session = &mSession;
    return steps;
}

int ConsoleContext::InterruptedStatus() const { return PendingStopSignal() != 0 ? INTERRUPTED_EXIT_STATUS : 0; }

void ConsoleContext::TakeOverSignals() {
    if (mEnv.handleInterrupts) InstallInterruptHandling();
}

std::string ConsoleContext::IdleCheckMessage() {
    if (mEnv.checkIdle == nullptr) return "";
    std::optional<IdleReport> report = mEnv.checkIdle(mOptions.waitIdle, mOptions.waitIdleSeconds);
    // No report means the machine could not be judged, which is treated like a quiet one.
    if (!report || report->Quiet()) return "";
    if (mOptions.waitIdle) {
        // The cast drops the fraction: 60 is shown as "60", where to_string of a double would give
        // "60.000000".
        return "Not quiet within " + std::to_string(static_cast<long>(mOptions.waitIdleSeconds)) +
               " s: " + BusyMachineText(*report);
    }
    return BusyMachineText(*report);
}

bool ConsoleContext::JsonToStandardOutput() const { return ToStandardOutput(mOptions.jsonPath, mJsonTarget); }

bool ConsoleContext::ReportToStandardOutput() const { return ToStandardOutput(mOptions.reportPath, mReportTarget); }

std::string ConsoleContext::ChooseOutputs(const std::vector<std::string>& inputs) {
    std::vector<ProtectedFile> protectedFiles;
    for (const std::string& input : inputs) {
        ProtectExisting(input, "the input '" + input + "'", protectedFiles);
        ProtectExisting(SidecarPath(input), "the evidence of the input '" + input + "'", protectedFiles);
    }
    const std::string& json = mOptions.jsonPath;
    const std::string& report = mOptions.reportPath;
    std::string refusal = json.empty() ? "" : ChooseOutputTarget(json, protectedFiles, RESERVED_ENDINGS, mJsonTarget);
    if (!refusal.empty()) return "--json '" + json + "': " + refusal;
    if (report.empty()) return "";
    // The report must not replace a --json file that already exists, whatever spelling names it.
    if (!json.empty()) ProtectExisting(json, "the --json file", protectedFiles);
    refusal = ChooseOutputTarget(report, protectedFiles, RESERVED_ENDINGS, mReportTarget);
    if (!refusal.empty()) return "--report '" + report + "': " + refusal;
    // Equal names are compared as text because neither file may exist yet. Two different spellings
    // can still both mean standard output, so the kinds are compared as well.
    if (report == json || (JsonToStandardOutput() && ReportToStandardOutput())) {
        return "--json and --report name the same output";
    }
    return "";
}

bool ConsoleContext::WriteTo(const OutputTarget& target, const std::string& what, const std::string& contents) {
    std::string error;
    switch (target.kind) {
    case OutputKind::StandardOutput:
        mOut << contents << std::flush;
        return true;  // a failure is told once the mode is done
    case OutputKind::StandardError:
        mErr << contents << std::flush;
        return true;
    default:
        if (WriteOutput(target, contents, error)) return true;
    }
    Say("cannot write " + what + " '" + target.path + "': " + error);
    return false;
}

int ConsoleContext::FinishStandardOutput(int status) {
    // A failed stream stays failed, so this flush also reports a loss from any earlier write.
    if (mOut.flush()) return status;
    // Only this buffer keeps the system's error number; with another one the message goes without
    // a reason.
    auto* descriptor = dynamic_cast<DescriptorOutput*>(mOut.rdbuf());
    int reason = descriptor != nullptr ? descriptor->Error() : 0;
    Say("standard output could not be written" + (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
    // A status that already tells of a failure or a stop is kept: 0 becomes 1, while 130 stays
    // 130.
    return status == 0 ? FAILED_EXIT_STATUS : status;
}
