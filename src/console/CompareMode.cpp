// --compare and --report: stored results files side by side, as a table on
// standard output, as JSON (--json) and as an HTML page (--report); and
// --report of soak files, their timeline page (with --json their summaries).

#include <sys/ioctl.h>
#include <unistd.h>

#include "common/TextCheck.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "console/ConsoleModes.h"
#include "report/HtmlReport.h"
#include "report/SoakReport.h"
#include "sidecar/SoakFile.h"

namespace {

// The width when the terminal can't be asked, or answers with zero columns.
const int DEFAULT_TERMINAL_COLUMNS = 80;

int TerminalColumns(int fd) {
    struct winsize size;
    // The call can succeed and still report 0 columns, which would leave the table no room; so
    // zero counts as no answer.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_TERMINAL_COLUMNS;
}

std::string ComparisonJsonText(const Comparison& comparison) {
    // File names and file contents may hold bytes that are not UTF-8. The library's default
    // handler throws on them; `replace` puts the replacement character there instead, so the
    // document is still written.
    std::string text = ComparisonJson(comparison).dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    return JsonWithEscapedControls(text) + "\n";
}

// The page, or "" after saying why there is none.
std::string ReportPage(ConsoleContext& context, const Comparison& comparison) {
    std::string page;
    std::string error;
    if (MakeHtmlReport(comparison, CHART_JS_PATH, page, error)) return page;
    context.Say(error);
    return "";
}

bool WriteReport(ConsoleContext& context, const Comparison& comparison) {
    std::string page = ReportPage(context, comparison);
    // An empty page means ReportPage has already said why, and nothing is written. WriteTo says
    // its own reason too, so the caller only needs to turn false into a status.
    if (page.empty() || !context.WriteTo(context.mReportTarget, "the report", page)) return false;
    context.TextOut() << "Report written to " << VisibleText(context.mOptions.reportPath) << "\n";
    return true;
}

// The soak files among `paths`, read; false after saying why when one is
// malformed, or they are mixed with other files.
bool ReadSoakFiles(ConsoleContext& context, const std::vector<std::string>& paths, std::vector<SoakFile>& soaks) {
    for (const std::string& path : paths) {
        SoakFile file;
        std::string error;
        // An outcome other than Malformed or Read is no error here: the path is only left out of
        // `soaks`, and the count below tells whether the files were mixed.
        SoakFileOutcome outcome = ReadSoakFile(path, file, error);
        if (outcome == SoakFileOutcome::Malformed) {
            context.Say(error);
            return false;
        }
        if (outcome == SoakFileOutcome::Read) soaks.push_back(std::move(file));
    }
    // No soak file at all is a success with `soaks` empty; RunCompareMode then loads the same
    // paths as results files.
    if (soaks.empty()) return true;
    // With --compare even one soak file is refused, also when --report was given too. Without it
    // every path must be a soak file: 2 soaks among 3 paths are refused as mixed.
    if (context.mOptions.compare || soaks.size() != paths.size()) {
        context.Say(context.mOptions.compare ? "--compare takes results files; --report draws soak files"
                                             : "--report draws results files or soak files, not both");
        return false;
    }
    return true;
}

// --report of soak files: their timeline page, and with --json their summaries.
int ReportSoakFiles(ConsoleContext& context, const std::vector<SoakFile>& soaks) {
    nlohmann::ordered_json summaries = nlohmann::ordered_json::array();
    for (const SoakFile& soak : soaks) {
        // A missing or wrong signature does not stop the report; it is told on standard error and
        // the soak is drawn all the same.
        if (soak.signature != EvidenceSignature::Signed) {
            context.Say("'" + soak.path + "' " +
                        (soak.signature == EvidenceSignature::Mismatch
                             ? "has a checksum that does not match (edited by hand, or signed by another build)"
                             : "is not signed") +
                        ": drawn, and marked so");
        }
        nlohmann::ordered_json summary = SoakSummaryJson(SummarizeSoak(soak.record), soak.record);
        summary["soak_file"] = soak.path;
        summaries.push_back(summary);
    }
    // The summaries are written before the page is made, so when they fail no page is left behind.
    if (!context.mOptions.jsonPath.empty() &&
        !context.WriteTo(context.mJsonTarget, "the soaks' summaries",
                         summaries.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n")) {
        return FAILED_EXIT_STATUS;
    }
    // Signals are only noted while a file is written, so a stop is looked for between the two
    // outputs.
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    std::string page;
    std::string error;
    if (!MakeSoakReport(soaks, CHART_JS_PATH, page, error)) {
        context.Say(error);
        return FAILED_EXIT_STATUS;
    }
    if (!context.WriteTo(context.mReportTarget, "the report", page)) return FAILED_EXIT_STATUS;
    context.TextOut() << "Report written to " << VisibleText(context.mOptions.reportPath) << "\n";
    return context.InterruptedStatus();
}

}  // namespace

int RunCompareMode(ConsoleContext& context) {
    // A stop asked for while a page is written lets it be finished (or its
    // temporary file removed) first; the status then says so.
    context.TakeOverSignals();
    const ConsoleOptions& options = context.mOptions;
    // The first of shortWords is the program's own name; the words after it are the files, in the
    // order typed.
    std::vector<std::string> paths(options.shortWords.begin() + 1, options.shortWords.end());
    size_t fewest = options.compare ? 2 : 1;
    if (paths.size() < fewest) {
        return context.Refuse(options.compare ? "--compare needs two or more results files"
                                              : "--report needs results files");
    }

    std::vector<SoakFile> soaks;
    if (!ReadSoakFiles(context, paths, soaks)) return USAGE_EXIT_STATUS;
    // From here the two kinds part: soak files never reach the comparison below.
    if (!soaks.empty()) return ReportSoakFiles(context, soaks);

    std::vector<ComparedFile> files;
    std::vector<std::string> warnings;
    std::string error;
    if (!LoadComparedFiles(paths, files, error, warnings)) {
        context.Say(error);
        return USAGE_EXIT_STATUS;
    }
    for (const std::string& warning : warnings) context.Say(warning);
    Comparison comparison = CompareFiles(files);

    if (options.compare) {
        std::ostream& table = context.TextOut();
        // TextOut gives standard error when the JSON or the page goes to standard output. Bars and
        // width must then follow that descriptor: with `--json -` piped and errors on a terminal,
        // the table is still drawn for the terminal.
        int fd = &table == &context.mOut ? STDOUT_FILENO : STDERR_FILENO;
        TableStyle style;
        style.bars = context.mEnv.isTerminal(fd);
        // Only a terminal has a width to ask for; otherwise the style keeps its own.
        if (style.bars) style.width = TerminalColumns(fd);
        table << ComparisonTable(comparison, style);
    }
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    if (!options.jsonPath.empty() &&
        !context.WriteTo(context.mJsonTarget, "the comparison", ComparisonJsonText(comparison))) {
        return FAILED_EXIT_STATUS;
    }
    if (context.InterruptedStatus() != 0) return INTERRUPTED_EXIT_STATUS;
    if (!options.reportPath.empty() && !WriteReport(context, comparison)) return FAILED_EXIT_STATUS;
    // The page is complete by now, but a stop that came while it was written still sets the
    // status.
    return context.InterruptedStatus();
}
