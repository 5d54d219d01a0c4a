// --compare and --report: stored results files side by side, as a table on
// standard output, as JSON (--json) and as an HTML page (--report).

#include <sys/ioctl.h>
#include <unistd.h>

#include "common/TextCheck.h"
#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "console/ConsoleModes.h"
#include "report/HtmlReport.h"

namespace {

const int DEFAULT_TERMINAL_COLUMNS = 80;

int TerminalColumns(int fd) {
    struct winsize size;
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return DEFAULT_TERMINAL_COLUMNS;
}

std::string ComparisonJsonText(const Comparison& comparison) {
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
    if (page.empty() || !context.WriteTo(context.mReportTarget, "the report", page)) return false;
    context.TextOut() << "Report written to " << VisibleText(context.mOptions.reportPath) << "\n";
    return true;
}

}  // namespace

int RunCompareMode(ConsoleContext& context) {
    // A stop asked for while a page is written lets it be finished (or its
    // temporary file removed) first; the status then says so.
    context.TakeOverSignals();
    const ConsoleOptions& options = context.mOptions;
    std::vector<std::string> paths(options.shortWords.begin() + 1, options.shortWords.end());
    size_t fewest = options.compare ? 2 : 1;
    if (paths.size() < fewest) {
        return context.Refuse(options.compare ? "--compare needs two or more results files"
                                              : "--report needs results files");
    }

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
        int fd = &table == &context.mOut ? STDOUT_FILENO : STDERR_FILENO;
        TableStyle style;
        style.bars = context.mEnv.isTerminal(fd);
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
    return context.InterruptedStatus();
}
