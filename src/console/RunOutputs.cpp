// What runs of tests leave behind: the results file, the submission, the
// evidence file beside the results, the --json document, and the lines
// about tests that delivered nothing.

#include <unistd.h>

#include "common/TextCheck.h"
#include "console/ConsoleModes.h"
#include "console/Interrupts.h"
#include "console/ScreenText.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceDocument.h"

namespace {

// What the record's identifiers hold while a registration reply is awaited.
const int UNKNOWN_IDENTIFIER = -1;

}  // namespace

// Strips trailing slashes but keeps a lone one, so "out//" becomes "out" while "/" stays the root
// directory.
std::string TrimDirectory(std::string directory) {
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    return directory;
}

namespace {

// The session's processors, runs by kind and speed check, and the options
// that chose the processors.
EvidenceExtras ExtrasOf(const ConsoleContext& context) {
    const RunSession& session = context.mSession;
    EvidenceExtras extras;
    // Points into the session instead of copying, so the extras must not outlive it. Left unset
    // when no processors were described.
    if (!session.Processors().description.processors.empty()) extras.processors = &session.Processors();
    extras.cpus = context.mOptions.cpus.empty() ? "" : FormatCpuList(context.mOptions.cpus);
    extras.perKind = context.mOptions.perKind;
    extras.kindRuns = session.KindRuns();
    extras.checkProbes = session.Probes().ProbesRun();
    extras.checkSeconds = static_cast<double>(session.Probes().ProbeNs()) / 1e9;
    const RoundPlan& plan = session.Plan();
    // Without rounds these fields keep their defaults.
    if (plan.UsesRounds()) {
        extras.rounds = plan.rounds;
        extras.roundsRun = session.Round;
        extras.seed = plan.seed;
        extras.stablePercent = plan.stablePercent;
        extras.budgetSeconds = plan.budgetSeconds;
    }
    for (int test = 0; test < NUM_TESTS; test++) {
        const std::optional<Stability>& stability = session.StabilityOf(test);
        if (stability) extras.stability.push_back({test, stability->reached, stability->reachPercent, stability->runs});
    }
    return extras;
}

}  // namespace

// For a path without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text
// is returned; "out/a.ox" gives "a.ox".
std::string ResultsNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Returns true only after work has come back and EndAbandonable has closed the stretch; a false
// from BeginAbandonable is passed on to the caller.
bool RunAbandonable(const std::function<void()>& work) {
    if (!BeginAbandonable()) return false;
    work();
    EndAbandonable();
    return true;
}

// The path that saveResults fills in goes into the message on failure too, so the user learns
// which file was meant. The problem itself goes to the error stream.
ConsoleOutcome SaveResults(Baseline& b, const std::string& directory, const ConsoleEnvironment& env) {
    std::string path;
    std::string problem;
    if (env.saveResults(b, TrimDirectory(directory), path, problem)) {
        return {true, true, "Results saved to " + path, path};
    }
    if (!problem.empty()) *env.err << problem << "\n";
    return {false, true, "Results could not be saved to " + path, path};
}

// The four checks return before the record is changed, with the outcome's second flag false; once
// a submission has been tried that flag is true, whether it succeeded or not.
ConsoleOutcome SubmitResults(Baseline& b, const std::string& savedPath, const ConsoleEnvironment& env) {
    if (b.mIsTranslated || b.mProcessor.empty()) return {false, false, "Results submission disabled"};
    if (!b.ResultsComplete()) return {false, false, "Results incomplete: run all tests before submitting"};
    if (savedPath.empty()) return {false, false, "Results not saved: there is no results file to submit"};
    std::string refusal;
    if (!env.submissionConfigured(refusal)) return {false, false, refusal};
    // Only numbers this reply carried may make an address: marked unknown
    // first, and the record's earlier ones put back when the reply lacks them.
    const int earlierDBId = b.DBId;
    const int earlierSalt = b.filenameSalt;
    const std::string earlierHost = b.mRegisteredWebHost;
    b.DBId = UNKNOWN_IDENTIFIER;
    b.filenameSalt = UNKNOWN_IDENTIFIER;
    // Not put back after a failure: when a second submission fails, SubmissionLine says "Results
    // not submitted" even if the first one went through.
    b.mResultsUploaded = false;
    std::vector<std::string> problems;
    bool submitted = env.submitResults(b, savedPath, problems);
    for (const std::string& problem : problems) *env.err << problem << "\n";
    // Both numbers must have been replaced. A reply that sets DBId but leaves filenameSalt at -1
    // counts as incomplete even when submitResults returned true.
    bool complete = b.DBId != UNKNOWN_IDENTIFIER && b.filenameSalt != UNKNOWN_IDENTIFIER;
    // The host goes back together with the two numbers, so that the record does not mix values
    // from different replies.
    if (!submitted || !complete) {
        b.DBId = earlierDBId;
        b.filenameSalt = earlierSalt;
        b.mRegisteredWebHost = earlierHost;
    }
    if (!submitted) return {false, true, "Results submission failed"};
    if (!complete) return {false, true, "Results submission failed: the service's reply was incomplete"};
    // Must be set before SubmissionLine is called, which chooses the text with the address by this
    // flag.
    b.mResultsUploaded = true;
    return {true, true, SubmissionLine(b)};
}

// Returns "" both when the evidence was written and when there was no results file to put it
// beside; another text is a message for the user.
std::string WriteSidecar(ConsoleContext& context, const ConsoleOutcome& saved) {
    // Only beside a results file that is there.
    if (!saved.done || saved.path.empty() || access(saved.path.c_str(), F_OK) != 0) return "";
    std::string error;
    nlohmann::ordered_json document = EvidenceDocument(context.mRecord, context.mSession.Log().Evidence(),
                                                       ResultsNameOf(saved.path), ExtrasOf(context));
    if (WriteEvidenceFile(saved.path, document, error)) return "";
    return "Evidence could not be saved to " + SidecarPath(saved.path) + ": " + error;
}

bool WriteJson(ConsoleContext& context, const std::string& resultsFile) {
    const std::string& jsonPath = context.mOptions.jsonPath;
    // No path means no document was asked for, which counts as success, so callers can turn the
    // return value straight into an exit status.
    if (jsonPath.empty()) return true;
    nlohmann::ordered_json document =
        EvidenceDocument(context.mRecord, context.mSession.Log().Evidence(), resultsFile, ExtrasOf(context));
    // With the replace handler, invalid UTF-8 in a machine or kind name becomes a replacement
    // character; the library's default is to throw. The false keeps other non-ASCII characters
    // unescaped.
    std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return context.WriteTo(context.mJsonTarget, "the evidence", JsonWithEscapedControls(text) + "\n");
}

// Says one line per test that delivered nothing, with the reason after a colon where the log has
// one, and returns true when there was at least one such test.
bool ReportTestsWithoutResult(ConsoleContext& context) {
    const TestRunLog& log = context.mSession.Log();
    std::vector<int> tests = TestsThatDeliveredNothing(log);
    for (int test : tests) {
        std::string why = WhyNothingDelivered(log, test);
        context.Say("no run of " + std::string(TEST_CATALOG[test].name) + " delivered a result" +
                    (why.empty() ? std::string() : ": " + why));
    }
    return !tests.empty();
}
