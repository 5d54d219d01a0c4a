/*
 * Builds the page about one or more soaks: SoakReport summarizes each file once, and the same
 * summaries feed the table made by SummaryTable and the chart made by Timeline. In the table a
 * file is a column, in the chart a colour; both number it by its place in the list, which ties
 * "#2" in one to "#2" in the other. Optional readings stay optional down to the cell or the chart
 * point, so a missing one appears as a dash, a word or null and not as zero.
 */
#include "report/SoakReport.h"

#include <cmath>
#include <functional>

#include "evidence/SoakSummary.h"
#include "html/ChartLibrary.h"
#include "html/Charts.h"
#include "html/Elements.h"
#include "html/Escape.h"
#include "html/PageShell.h"
#include "results/Baseline.h"

using nlohmann::json;

namespace {

const char TITLE[] = "Zorvath Ombrix soak";
// Shared by the canvas in Body and the chart in Timeline; if the two ids differed, the chart would
// not find its canvas.
const char TIMELINE_CANVAS[] = "soak-timeline";

const char STYLE[] = R"(
body { font-family: sans-serif; margin: 1.5em; color: #222; max-width: 90em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.8em; }
table { border-collapse: collapse; margin: 0.5em 0; }
th, td { border: 1px solid #ccc; padding: 0.25em 0.6em; text-align: left; vertical-align: top; }
.mismatch { color: #b00; font-weight: bold; }
.verdict { font-weight: bold; }
.chart { position: relative; width: 100%; height: 30em; }
.note { color: #555; font-size: 0.9em; }
)";

std::string FileColumn(size_t file) { return "#" + std::to_string(file + 1); }

double Minutes(double seconds) { return seconds / 60.0; }

// A value that is neither Signed nor Mismatch reads as unsigned, one added to the enum later
// included.
const char* SignatureText(EvidenceSignature signature) {
    switch (signature) {
    case EvidenceSignature::Signed:
        return "verified";
    case EvidenceSignature::Mismatch:
        return "MISMATCH";
    default:
        return "unsigned";
    }
}

// The file is borrowed: it points into the list given to SoakReport, which has to outlive this.
// The summary is owned, so it is worked out once and used by both the table and the chart.
struct ReadFile {
    const SoakFile* file;
    SoakSummary summary;
};

// Rounds to whole megahertz, so 2999.6 gives "3000 MHz"; no reading gives "-".
std::string MHz(const std::optional<double>& mhz) { return mhz ? std::to_string(std::lround(*mhz)) + " MHz" : "-"; }

std::string FigureWithUnit(const std::optional<double>& figure, const SoakSummary& summary) {
    return figure ? SoakFigureText(*figure) + " " + summary.unit : "-";
}

// Five runs with an interval of confidence 0.95 give the figure and its unit, then "(median of 5
// runs; 95% interval ... to ...)". With a single run the interval is left out even if the summary
// holds one.
std::string Sustained(const SoakSummary& summary) {
    std::string text = FigureWithUnit(summary.sustained, summary);
    if (!summary.sustained) return text;
    text += " (median of " + std::to_string(summary.sustainedRuns) + (summary.sustainedRuns == 1 ? " run" : " runs");
    if (summary.sustainedRuns > 1 && summary.sustainedInterval) {
        text += "; " + std::to_string(std::lround(summary.sustainedInterval->confidence * 100)) + "% interval " +
                SoakFigureText(summary.sustainedInterval->low) + " to " + SoakFigureText(summary.sustainedInterval->high);
    }
    return text + ")";
}

// A kind without a reading keeps its name, followed by "-"; a lone "-" means that the summary has
// no kinds at all.
std::string LowestClocks(const SoakSummary& summary) {
    std::string text;
    for (const KindClock& clock : summary.kindClocks) {
        text += (text.empty() ? "" : "; ") + clock.name + ": " + MHz(clock.lowestMHz);
    }
    return text.empty() ? "-" : text;
}

std::string SoakLength(const SoakRecord& record) {
    std::string text = SoakDurationText(record.endedSeconds) + " of " + SoakDurationText(record.plannedSeconds);
    return record.partial ? text + " (partial: stopped early)" : text;
}

// Gives for example "30 of 60 s, 4 workers on cpu0-3": the runs recorded, the length set for each,
// and the processes. The part about the processors drops out when none were set.
std::string Runs(const SoakRecord& record) {
    return std::to_string(record.runs.size()) + " of " + std::to_string(record.settings.durationSeconds) + " s, " +
           std::to_string(record.settings.processes) + (record.settings.processes == 1 ? " worker" : " workers") +
           (record.settings.cpus.empty() ? "" : " on cpu" + record.settings.cpus);
}

// Each function in the list gets the whole ReadFile, so a row can draw on the record, the summary
// or both. The checksum and the notes are written after the list, because the first picks its
// class per file and the second holds markup.
std::string SummaryTable(const std::vector<ReadFile>& files) {
    using Describe = std::function<std::string(const ReadFile&)>;
    struct Row {
        const char* label;
        Describe describe;
        const char* cssClass;
    };
    const Row rows[] = {
        {"File", [](const ReadFile& f) { return f.file->path; }, nullptr},
        {"Processor", [](const ReadFile& f) { return f.file->processor; }, nullptr},
        {"Device", [](const ReadFile& f) { return f.file->model; }, nullptr},
        {"Processor kinds", [](const ReadFile& f) { return f.file->record.kindsLine; }, nullptr},
        {"Operating system", [](const ReadFile& f) { return f.file->os; }, nullptr},
        {"Test", [](const ReadFile& f) { return f.file->record.settings.testName; }, nullptr},
        {"Soak", [](const ReadFile& f) { return SoakLength(f.file->record); }, nullptr},
        {"Runs", [](const ReadFile& f) { return Runs(f.file->record); }, nullptr},
        {"Clock from", [](const ReadFile& f) { return f.file->record.clockSource.empty() ? "-" : f.file->record.clockSource; },
         nullptr},
        {"Burst", [](const ReadFile& f) { return FigureWithUnit(f.summary.burst, f.summary); }, nullptr},
        {"Sustained", [](const ReadFile& f) { return Sustained(f.summary); }, nullptr},
        {"Sustained / burst",
         [](const ReadFile& f) {
             // The share is a fraction: 0.874 shows as 87%.
             return f.summary.sustainedShare ? std::to_string(std::lround(*f.summary.sustainedShare * 100)) + "%" : "-";
         },
         nullptr},
        {"Slow-down began",
         [](const ReadFile& f) {
             return f.summary.slowdownBeganSeconds ? SoakDurationText(*f.summary.slowdownBeganSeconds) : "never";
         },
         nullptr},
        {"Peak temperature",
         [](const ReadFile& f) {
             return f.summary.peakCelsius ? std::to_string(std::lround(*f.summary.peakCelsius)) + " °C (" +
                                                f.summary.peakZone + ")"
                                          : "not seen";
         },
         nullptr},
        {"Lowest clock", [](const ReadFile& f) { return LowestClocks(f.summary); }, nullptr},
        {"Verdict", [](const ReadFile& f) { return f.summary.verdict; }, "verdict"},
    };
    std::string head = "<tr>" + HeadCell("");
    for (size_t file = 0; file < files.size(); file++) head += HeadCell(FileColumn(file));
    std::string body;
    for (const Row& row : rows) {
        body += "<tr>" + HeadCell(row.label);
        for (const ReadFile& file : files) body += Cell(row.describe(file), row.cssClass);
        body += "</tr>\n";
    }
    body += "<tr>" + HeadCell("Checksum");
    for (const ReadFile& file : files) {
        bool verified = file.file->signature == EvidenceSignature::Signed;
        body += Cell(SignatureText(file.file->signature), verified ? nullptr : "mismatch");
    }
    body += "</tr>\n<tr>" + HeadCell("Notes");
    for (const ReadFile& file : files) {
        std::string notes;
        // The notes are parted by line-break tags that must stay markup, so each note is escaped
        // on its own before joining and the cell is written by hand. Escaping the joined text
        // would make the tags visible.
        for (const std::string& note : file.summary.notes) notes += (notes.empty() ? "" : "<br>") + HtmlEscape(note);
        body += "<td class=\"note\">" + notes + "</td>";
    }
    body += "</tr>\n";
    return Table("soaks", head + "</tr>", body) + "\n";
}

// A chart point is a pair of minutes and value. A missing value becomes null at its time instead
// of being dropped: no reading at 90 s gives [1.5, null].
json Point(double seconds, const std::optional<double>& value) {
    return json::array({Minutes(seconds), value ? json(*value) : json(nullptr)});
}

// The figure of each run, at the middle of its span, as a share of the burst.
json FigurePoints(const SoakRecord& record, const SoakSummary& summary) {
    // With a burst of 200, a run from 60 s to 120 s with the figure 180 becomes the point [1.5,
    // 90]. A run whose figure is zero or less, or a soak without a burst, gives null instead of a
    // share.
    json points = json::array();
    for (const SoakRun& run : record.runs) {
        std::optional<double> share;
        if (run.value > 0 && summary.burst) share = 100.0 * run.value / *summary.burst;
        points.push_back(Point((run.startSeconds + run.endSeconds) / 2, share));
    }
    return points;
}

// Adds one file's lines: the figure, a clock per kind, then the temperature. The colour tells the
// file and the dash tells the quantity, so lines of several files stay apart. The axis names have
// to match those Timeline gives to the chart.
void AddSeries(json& series, const ReadFile& file, size_t index) {
    const SoakRecord& record = file.file->record;
    std::string column = FileColumn(index);
    series.push_back({{"label", column + " figure (% of burst)"},
                      {"axis", "left"},
                      {"colour", index},
                      {"dash", "solid"},
                      {"points", FigurePoints(record, file.summary)}});
    std::vector<SoakKind> kinds = SoakClockKinds(record);
    for (const SoakKind& kind : kinds) {
        json points = json::array();
        bool any = false;
        for (const SoakSample& sample : record.samples) {
            std::optional<double> mhz = SoakKindClock(record, sample, kind);
            // The effective clock is measured now and then: the line joins its readings.
            if (!mhz && record.clockSource == "effective clock") continue;
            // Remembers whether the kind had any reading, since a line of nothing but nulls would
            // still take a place in the legend.
            any = any || mhz.has_value();
            points.push_back(Point(sample.seconds, mhz));
        }
        if (!any) continue;
        // The kind is named only when there are several to tell apart; with one, the label is just
        // "#1 clock (MHz)".
        std::string name = kinds.size() == 1 ? "" : " " + kind.name;
        series.push_back({{"label", column + " clock" + name + " (MHz)"},
                          {"axis", "right"},
                          {"colour", index},
                          {"dash", "dashed"},
                          {"points", points}});
    }
    json heat = json::array();
    bool anyHeat = false;
    for (const SoakSample& sample : record.samples) {
        // Taken anew for each sample, so the line may pass from one zone to another as the hottest
        // changes.
        std::optional<double> celsius = SoakHottest(sample);
        anyHeat = anyHeat || celsius.has_value();
        heat.push_back(Point(sample.seconds, celsius));
    }
    if (anyHeat) {
        series.push_back({{"label", column + " temperature (°C)"},
                          {"axis", "left"},
                          {"colour", index},
                          {"dash", "dotted"},
                          {"points", heat}});
    }
}

json Timeline(const std::vector<ReadFile>& files) {
    json series = json::array();
    json markers = json::array();
    for (size_t i = 0; i < files.size(); i++) {
        AddSeries(series, files[i], i);
        const SoakSummary& summary = files[i].summary;
        if (summary.slowdownBeganSeconds) {
            // In minutes, like the points; in seconds the marker would stand 60 times too far
            // along the axis.
            markers.push_back({{"x", Minutes(*summary.slowdownBeganSeconds)},
                               {"label", FileColumn(i) + " slow-down at " + SoakDurationText(*summary.slowdownBeganSeconds)},
                               {"colour", i}});
        }
    }
    return TimelineChart(TIMELINE_CANVAS, "Figure, clock and temperature against time", "minutes since the soak began",
                         {{"left", "% of burst, °C"}, {"right", "MHz"}}, series, markers);
}

// The note states the 5% rule in words, while the moment itself comes from SummarizeSoak, so a
// change to that rule has to be carried over here. The same goes for the line styles and axes set
// in AddSeries.
std::string Body(const std::vector<ReadFile>& files) {
    std::string version = std::to_string(PROGRAM_MAJOR_VERSION) + "." + std::to_string(PROGRAM_MINOR_VERSION) +
                          " build " + std::to_string(PROGRAM_BUILD);
    return std::string("<h1>") + TITLE + "</h1>\n<p class=\"note\">" + std::to_string(files.size()) +
           " soak file(s), drawn by Zorvath Ombrix Linux " + version +
           ". Each file has a colour: its solid line is each run's figure as a share of its first run (the burst), "
           "its dotted line the hottest thermal zone (both on the left axis), its dashed lines the clock of each kind "
           "of processor (right axis); a vertical line marks when its figure fell 5% or more below the burst and "
           "stayed there.</p>\n<h2>Timeline</h2>\n" +
           ChartCanvas(TIMELINE_CANVAS) + "<h2>Summaries</h2>\n" + SummaryTable(files);
}

}  // namespace

std::string SoakReport(const std::vector<SoakFile>& files, const std::string& chartJs) {
    std::vector<ReadFile> read;
    for (const SoakFile& file : files) read.push_back({&file, SummarizeSoak(file.record)});
    PageParts page;
    page.title = TITLE;
    page.style = STYLE;
    page.body = Body(read);
    // The page takes a list of charts, so the single timeline is wrapped in an array.
    page.charts = json::array({Timeline(read)});
    page.library = ChartLibrary::Inlined(chartJs);
    return HtmlDocument(page);
}

// The page is assigned only once the library has been read; on failure it keeps its former
// content.
bool MakeSoakReport(const std::vector<SoakFile>& files, const std::string& chartJsPath, std::string& page,
                    std::string& error) {
    std::string chartJs;
    if (!ReadInlineChartLibrary(chartJsPath, chartJs, error)) return false;
    page = SoakReport(files, chartJs);
    return true;
}
