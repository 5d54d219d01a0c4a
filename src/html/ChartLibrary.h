#pragma once
// The chart library pages draw their charts with: Debian's Chart.js, read
// from its file, and where a page takes it from. A page read offline (the
// report) carries the library's source in itself; a served page loads it
// from an address of its own server, which a content security policy that
// allows only the server's own scripts lets through.

#include <string>
#include <utility>

// Debian's libjs-chart.js.
extern const char CHART_JS_PATH[];

struct ChartLibrary {
    enum class Placement { Inline, Address };
    Placement placement;
    std::string text;  // the library's source (Inline) or the address it is served at (Address)

    static ChartLibrary Inlined(std::string source) { return {Placement::Inline, std::move(source)}; }
    static ChartLibrary At(std::string address) { return {Placement::Address, std::move(address)}; }
};

// The library's source, read whole from `path`; false with a one-line
// reason naming the file and the Debian package when it cannot be read or
// is empty.
bool ReadChartLibrary(const std::string& path, std::string& source, std::string& error);

// The same for a library to be written into a page: also false when its
// source holds an end of script, which would end the element early.
bool ReadInlineChartLibrary(const std::string& path, std::string& source, std::string& error);
