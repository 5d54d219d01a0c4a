#include "console/ConsoleContext.h"

#include "console/Interrupts.h"

namespace {

std::string EscapedControls(const std::string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string escaped;
    for (unsigned char c : text) {
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            escaped += std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

}  // namespace

int ConsoleContext::Refuse(const std::string& reason) {
    mErr << mProgram << ": " << EscapedControls(reason) << "\n" << UsageText(mProgram);
    return USAGE_EXIT_STATUS;
}

void ConsoleContext::Say(const std::string& message) { mErr << mProgram << ": " << message << "\n"; }

SequenceSteps ConsoleContext::StepsWith(StatusDisplay display) {
    SequenceSteps steps = mEnv.steps;
    steps.showStatus = std::move(display);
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
    if (!report || report->Quiet()) return "";
    if (mOptions.waitIdle) {
        return "Not quiet within " + std::to_string(static_cast<long>(mOptions.waitIdleSeconds)) +
               " s: " + BusyMachineText(*report);
    }
    return BusyMachineText(*report);
}
