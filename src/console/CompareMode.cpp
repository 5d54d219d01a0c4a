// --compare and --report: stored results files side by side, as a table on
// standard output, as JSON (--json) and as an HTML page (--report).

#include <sys/ioctl.h>
#include <unistd.h>

#include "common/ReplacementFile.h"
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

bool WriteComparisonJson(ConsoleContext& context, const Comparison& comparison) {
    const std::string& path = context.mOptions.jsonPath;
    std::string text = ComparisonJson(comparison).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    if (path == "-") {
        context.mOut << text;
        return true;
    }
    ReplacementFile file(path);
    std::string error;
    if (file.Open(error) && file.Commit(text, error)) return true;
    context.Say("cannot write '" + path + "': " + error);
    return false;
}

}  // namespace

int RunCompareMode(ConsoleContext& context) {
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

    if (options.compare && !context.JsonToStandardOutput()) {
        TableStyle style;
        style.bars = context.mEnv.isTerminal(STDOUT_FILENO);
        if (style.bars) style.width = TerminalColumns(STDOUT_FILENO);
        context.mOut << ComparisonTable(comparison, style);
    }
    if (!options.jsonPath.empty() && !WriteComparisonJson(context, comparison)) return FAILED_EXIT_STATUS;
    if (!options.reportPath.empty()) {
        if (!WriteHtmlReport(comparison, options.reportPath, CHART_JS_PATH, error)) {
            context.Say(error);
            return FAILED_EXIT_STATUS;
        }
        context.TextOut() << "Report written to " << options.reportPath << "\n";
    }
    context.mOut.flush();
    return 0;
}
