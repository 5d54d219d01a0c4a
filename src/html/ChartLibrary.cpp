/*
 * Loads a chart library's source in one read and reports failure as false with a message in
 * `error`. The inline variant goes through the plain one first, then rejects text that could close
 * the script element around it.
 */
#include "html/ChartLibrary.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

const char CHART_JS_PATH[] = "/usr/share/javascript/chart.js/chart.min.js";

namespace {

const char PACKAGE_HINT[] = " (Debian package libjs-chart.js)";

// HTML matches tag names in any case and lets a space or slash follow them, so the text is
// lowercased and the closing bracket is left out of the search.
bool ContainsScriptEnd(const std::string& text) {
    std::string lower(text.size(), ' ');
    std::transform(text.begin(), text.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("</script") != std::string::npos;
}

}  // namespace

bool ReadChartLibrary(const std::string& path, std::string& source, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        error = "cannot read the chart library '" + path + "': " + std::strerror(errno) + PACKAGE_HINT;
        return false;
    }
    // Streaming the buffer, unlike iterating over it, turns a read error (a
    // directory) into an empty text rather than an exception.
    std::ostringstream contents;
    contents << file.rdbuf();
    source = contents.str();
    if (source.empty()) {
        error = "the chart library '" + path + "' is empty or cannot be read" + PACKAGE_HINT;
        return false;
    }
    return true;
}

bool ReadInlineChartLibrary(const std::string& path, std::string& source, std::string& error) {
    if (!ReadChartLibrary(path, source, error)) return false;
    // `source` is already filled when this check fails, so only the return value tells success.
    if (ContainsScriptEnd(source)) {
        error = "the chart library '" + path + "' cannot be inlined: it contains an end of script";
        return false;
    }
    return true;
}
