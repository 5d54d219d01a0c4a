/*
 * Splits a model's results by kernel and by operating system version, estimates each figure's
 * median per version and tests neighbouring versions for differences beyond chance.
 * ReadModelHistory compares the model's present count with that of the kept history and reads the
 * rows for TakeHistory only when the two differ or the kept text cannot be parsed. A new history
 * is written back as text, and for the model's basis its significant steps replace the model's
 * rows in processor_changes. ReadChanges sends models that are behind through the same path within
 * a time budget, then reads one page of those rows.
 */
#include "server/storage/ModelHistory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>

#include "server/storage/EvidenceTables.h"
#include "server/storage/MediansCache.h"
#include "server/storage/ModelFigures.h"
#include "statistics/MultipleTesting.h"
#include "statistics/SampleComparison.h"

namespace {

using nlohmann::json;

// How each dimension is read from a row and which of its neighbouring
// versions make a step.
struct DimensionRule {
    const std::string& (*read)(const HistoryRow& row);
    std::string (*family)(const std::string& version);  // a step joins versions of one family
};

// One family for every version, so any two neighbouring kernels can make a step.
std::string AnyFamily(const std::string&) { return ""; }

// An operating system's name up to its first digit: "Debian GNU/Linux 12
// (bookworm)" is of "Debian GNU/Linux".
std::string SystemFamily(const std::string& version) {
    // Without a digit find_first_of gives npos, and the whole name is the family.
    std::string family = version.substr(0, version.find_first_of("0123456789"));
    while (!family.empty() && family.back() == ' ') family.pop_back();
    return family;
}

// In the order of HISTORY_DIMENSIONS, because TakeHistory pairs the two by index. The lambdas
// spell out their return type: a deduced one would be a copy and would not fit the `read` pointer.
const DimensionRule DIMENSION_RULES[NUM_HISTORY_DIMENSIONS] = {
    {[](const HistoryRow& row) -> const std::string& { return row.kernel; }, AnyFamily},
    {[](const HistoryRow& row) -> const std::string& { return row.os; }, SystemFamily},
};

// Unlike std::isdigit, this is defined for negative chars, which the bytes of a non-ASCII name are
// where char is signed.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits or of other characters starting at `at`.
std::string RunAt(const std::string& text, size_t at) {
    // `at` must lie inside the text. The run then holds at least one character, which is what
    // moves VersionBefore forward.
    size_t end = at;
    bool digits = IsDigit(text[at]);
    while (end < text.size() && IsDigit(text[end]) == digits) ++end;
    return text.substr(at, end - at);
}

// Two runs of digits by their numbers: fewer significant digits first.
int CompareNumbers(const std::string& a, const std::string& b) {
    // Skips leading zeros, so "007" has one significant digit. For "000" the search gives npos,
    // which min turns into the length, leaving no digits at all.
    size_t aStart = std::min(a.find_first_not_of('0'), a.size());
    size_t bStart = std::min(b.find_first_not_of('0'), b.size());
    size_t aDigits = a.size() - aStart, bDigits = b.size() - bStart;
    // Works on the text, so a run too long for an integer type cannot overflow: "9" comes before
    // "10" by its length, and "15" before "18" by comparing the digits.
    if (aDigits != bDigits) return aDigits < bDigits ? -1 : 1;
    return a.compare(aStart, aDigits, b, bStart, bDigits);
}

// Each figure's positive figures of the rows `members`, sorted.
std::vector<std::vector<double>> SortedFigures(const std::vector<HistoryRow>& rows,
                                               const std::vector<size_t>& members) {
    std::vector<std::vector<double>> figures(ModelFigures().size());
    for (size_t f = 0; f < figures.size(); f++) {
        for (size_t r : members) {
            double value = rows[r].figures[f];
            // A failed test's 0 is left out here, unlike in OverallMedian, so it neither pulls
            // down a version's median nor counts as a slow run in the rank test.
            if (std::isfinite(value) && value > 0) figures[f].push_back(value);
        }
        // MedianOfSorted and RankSumTestOfSorted both take their input in ascending order.
        std::sort(figures[f].begin(), figures[f].end());
    }
    return figures;
}

// The median of figure `f` over all the rows, as the medians cache takes
// it (a failed test's 0 counts): the middle ones found without sorting them all.
double OverallMedian(const std::vector<HistoryRow>& rows, size_t f) {
    std::vector<double> values;
    values.reserve(rows.size());
    for (const HistoryRow& row : rows) {
        // A NaN would break the ordering nth_element depends on.
        if (std::isfinite(row.figures[f])) values.push_back(row.figures[f]);
    }
    // KeptForm writes this NaN as text, and MediansOf turns it into the 0 that the medians cache
    // has for no values.
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    double upper = values[middle];
    if (values.size() % 2 == 1) return upper;
    // nth_element leaves nothing larger before the middle, so the lower of the two middle values
    // is the largest there: for 1, 2, 3, 4 the upper is 3, the lower 2 and the median 2.5.
    return (*std::max_element(values.begin(), values.begin() + middle) + upper) / 2;
}

// The steps between neighbouring versions with enough results, every
// figure tested, the p-values of the whole dimension adjusted together.
void JudgeSteps(HistoryDimension& dimension, const DimensionRule& rule,
                const std::vector<std::vector<std::vector<double>>>& figures) {
    size_t figureCount = ModelFigures().size();
    bool havePrevious = false;
    size_t previous = 0;
    for (size_t v = 0; v < dimension.versions.size(); v++) {
        // A version with too few results is passed over without touching `previous`, so a step can
        // span it: if 5.15 has too few between 5.10 and 6.1, the step goes from 5.10 to 6.1.
        if (dimension.versions[v].count < int64_t(MIN_RESULTS_PER_STEP)) continue;
        // Neighbours of different families make no step, but the later one still becomes
        // `previous` and starts its own family's chain.
        if (havePrevious &&
            rule.family(dimension.versions[previous].version) == rule.family(dimension.versions[v].version)) {
            HistoryStep step;
            step.from = previous;
            step.to = v;
            for (size_t f = 0; f < figureCount; f++) {
                const std::vector<double>& a = figures[previous][f];
                const std::vector<double>& b = figures[v][f];
                StepFigure judged;
                // A figure without values on one side keeps StepFigure's defaults but is still
                // added below, because its position in step.figures is its figure number.
                if (!a.empty() && !b.empty()) {
                    judged.p = RankSumTestOfSorted(a, b).p;
                    // Later over earlier: medians of 100 and then 110 give 1.1. The figures are
                    // all positive, so the divisor is not 0.
                    judged.ratio =
                        dimension.versions[v].figures[f].median / dimension.versions[previous].figures[f].median;
                }
                step.figures.push_back(judged);
            }
            dimension.steps.push_back(step);
        }
        havePrevious = true;
        previous = v;
    }
    // The p-values are laid out step by step and figure by figure. The loop that hands the
    // adjusted ones back must run in the same order, as `at` is the only link between them.
    std::vector<double> p;
    for (const HistoryStep& step : dimension.steps) {
        for (const StepFigure& figure : step.figures) p.push_back(figure.p);
    }
    // Holm's method scales by the number of tests, so more steps make each one harder to pass: two
    // steps of 18 figures are 36 tests, and a smallest p of 0.001 becomes 0.036.
    std::vector<double> adjusted = HolmAdjusted(p);
    size_t at = 0;
    for (HistoryStep& step : dimension.steps) {
        for (StepFigure& figure : step.figures) {
            figure.adjustedP = adjusted[at++];
            figure.beyondNoise = figure.adjustedP < SIGNIFICANCE_LEVEL;
            step.beyondNoise = step.beyondNoise || figure.beyondNoise;
        }
    }
}

HistoryDimension TakeDimension(const char* name, const DimensionRule& rule, const std::vector<HistoryRow>& rows) {
    HistoryDimension dimension;
    dimension.name = name;
    // The map only groups. Its byte order would put "6.10" before "6.9", so the names are sorted
    // again with VersionBefore.
    std::map<std::string, std::vector<size_t>> members;
    for (size_t r = 0; r < rows.size(); r++) members[rule.read(rows[r])].push_back(r);
    std::vector<std::string> order;
    for (const auto& entry : members) order.push_back(entry.first);
    std::sort(order.begin(), order.end(), VersionBefore);
    // Runs parallel to dimension.versions: JudgeSteps uses one index for both.
    std::vector<std::vector<std::vector<double>>> figures;
    for (const std::string& version : order) {
        const std::vector<size_t>& of = members[version];
        HistoryVersion entry;
        entry.version = version;
        entry.count = int64_t(of.size());
        // A version is in the map only because a row has it, so `of` has a first element.
        entry.firstSeen = rows[of[0]].registeredAt;
        // ReadRows asks for no order, so the first row need not be the earliest.
        for (size_t r : of) entry.firstSeen = std::min(entry.firstSeen, rows[r].registeredAt);
        figures.push_back(SortedFigures(rows, of));
        for (const std::vector<double>& sorted : figures.back()) entry.figures.push_back(MedianOfSorted(sorted));
        dimension.versions.push_back(entry);
    }
    JudgeSteps(dimension, rule, figures);
    return dimension;
}

// The kept form: plain text, one line per item, numbers as printf writes
// them (nan for none) and read back with strtod; a version's name last on
// its line (names hold no control characters: the registration refuses
// them). Far cheaper to write and read than JSON for the thousands of
// numbers of a model with 40 versions.
//   history 1 COUNT
//   overall MEDIAN x figures
//   dimension NAME
//   version COUNT FIRST_SEEN (COUNT MEDIAN BOUNDED LOW HIGH COVERAGE) x figures \t NAME
//   step FROM TO (RATIO P ADJUSTED_P) x figures
const char KEPT_FORM_HEADER[] = "history 1";

// 17 significant digits bring a double back exactly. The longest text, a sign, 17 digits, a point
// and an exponent such as e-308, takes 24 characters, which with the space and the end mark fits
// in 32.
void AppendNumber(std::string& text, double value) {
    char number[32];
    std::snprintf(number, sizeof number, " %.17g", value);
    text += number;
}

void AppendWhole(std::string& text, int64_t value) { text += " " + std::to_string(value); }

// ParseKept reads the fields in exactly this order, so the two change together. `beyondNoise` is
// not written, because it follows from the adjusted p-value.
std::string KeptForm(const ModelHistory& history) {
    std::string text = std::string(KEPT_FORM_HEADER);
    AppendWhole(text, history.resultCount);
    text += "\noverall";
    for (double median : history.overall) AppendNumber(text, median);
    for (const HistoryDimension& dimension : history.dimensions) {
        text += "\ndimension " + dimension.name;
        for (const HistoryVersion& version : dimension.versions) {
            text += "\nversion";
            AppendWhole(text, version.count);
            AppendWhole(text, version.firstSeen);
            for (const MedianEstimate& m : version.figures) {
                AppendWhole(text, int64_t(m.count));
                AppendNumber(text, m.median);
                AppendWhole(text, m.bounded ? 1 : 0);
                AppendNumber(text, m.low);
                AppendNumber(text, m.high);
                AppendNumber(text, m.coverage);
            }
            // The tab marks where the numbers end, since a name may hold spaces or begin with a
            // digit.
            text += "\t" + version.version;
        }
        // Steps come after all versions of their dimension, because ParseKept checks their indexes
        // against the versions it has read so far.
        for (const HistoryStep& step : dimension.steps) {
            text += "\nstep";
            AppendWhole(text, int64_t(step.from));
            AppendWhole(text, int64_t(step.to));
            for (const StepFigure& f : step.figures) {
                AppendNumber(text, f.ratio);
                AppendNumber(text, f.p);
                AppendNumber(text, f.adjustedP);
            }
        }
    }
    return text + "\n";
}

// Reads the kept form field by field; any surprise makes it fail, and the
// history is then taken again.
class KeptReader {
public:
    explicit KeptReader(const std::string& text) : mAt(text.c_str()), mEnd(text.c_str() + text.size()) {}

    // A failure stays set once it has happened, so a caller can read a whole line of fields and
    // ask once at the end.
    bool Failed() const { return mFailed; }
    bool AtEnd() const { return mAt >= mEnd; }

    // The next line's first word, the reader left after it.
    std::string Word() {
        SkipSpaces();
        const char* start = mAt;
        while (mAt < mEnd && *mAt != ' ' && *mAt != '\n' && *mAt != '\t') ++mAt;
        return std::string(start, mAt);
    }
    double Number() {
        SkipSpaces();
        char* after = nullptr;
        double value = std::strtod(mAt, &after);
        // strtod leaves `after` at the start when it finds no number. It does accept the "nan"
        // that AppendNumber writes for a missing value.
        if (after == mAt || after > mEnd) mFailed = true;
        // Without a number the reader jumps to the end, so that a parsing loop stops instead of
        // trying the same place again.
        mAt = after == mAt ? mEnd : after;
        return value;
    }
    int64_t Whole() {
        // Goes through a double, which holds whole numbers exactly up to 2^53.
        double value = Number();
        if (!(value >= 0) || value != std::floor(value)) mFailed = true;
        return int64_t(value);
    }
    // The rest of the line after a tab.
    std::string Name() {
        // Spaces are not skipped here: the tab has to follow the last number directly, so a line
        // with too many numbers fails.
        if (mAt >= mEnd || *mAt != '\t') {
            mFailed = true;
            return "";
        }
        const char* start = ++mAt;
        while (mAt < mEnd && *mAt != '\n') ++mAt;
        return std::string(start, mAt);
    }
    void EndLine() {
        SkipSpaces();
        // Anything left on the line is a failure, while a last line without its newline is
        // accepted.
        if (mAt < mEnd && *mAt != '\n') mFailed = true;
        if (mAt < mEnd) ++mAt;
    }

private:
    void SkipSpaces() {
        while (mAt < mEnd && *mAt == ' ') ++mAt;
    }
    const char* mAt;
    const char* mEnd;
    bool mFailed = false;
};

// False for a kept form this build cannot read (another build's, or damaged).
bool ParseKept(const std::string& text, ModelHistory& history) {
    // The text does not say how many figures a line has or in what order; the table of this build
    // decides. A reordered table of the same length would read old texts without failing and mix
    // up the figures, unless KEPT_FORM_HEADER changes with it.
    size_t figureCount = ModelFigures().size();
    if (text.compare(0, sizeof KEPT_FORM_HEADER - 1, KEPT_FORM_HEADER) != 0) return false;
    KeptReader reader(text.substr(sizeof KEPT_FORM_HEADER - 1));
    history.resultCount = reader.Whole();
    reader.EndLine();
    // From here on a failure can leave `history` half filled. ReadModelHistory then replaces it as
    // a whole with a newly taken one.
    history.overall.clear();
    history.dimensions.clear();
    if (reader.Word() != "overall") return false;
    for (size_t f = 0; f < figureCount; f++) history.overall.push_back(reader.Number());
    reader.EndLine();
    while (!reader.AtEnd() && !reader.Failed()) {
        std::string word = reader.Word();
        if (word == "dimension") {
            history.dimensions.push_back(HistoryDimension());
            history.dimensions.back().name = reader.Word();
        } else if (word == "version" && !history.dimensions.empty()) {
            HistoryVersion version;
            version.count = reader.Whole();
            version.firstSeen = reader.Whole();
            for (size_t f = 0; f < figureCount; f++) {
                MedianEstimate m;
                m.count = size_t(reader.Whole());
                m.median = reader.Number();
                m.bounded = reader.Whole() != 0;
                m.low = reader.Number();
                m.high = reader.Number();
                m.coverage = reader.Number();
                version.figures.push_back(m);
            }
            version.version = reader.Name();
            history.dimensions.back().versions.push_back(version);
        } else if (word == "step" && !history.dimensions.empty()) {
            HistoryDimension& dimension = history.dimensions.back();
            HistoryStep step;
            step.from = size_t(reader.Whole());
            step.to = size_t(reader.Whole());
            // WriteChanges indexes the versions with both numbers, so they must exist. JudgeSteps
            // walks forward, so `from` is always the smaller.
            if (step.from >= step.to || step.to >= dimension.versions.size()) return false;
            for (size_t f = 0; f < figureCount; f++) {
                StepFigure figure;
                figure.ratio = reader.Number();
                figure.p = reader.Number();
                figure.adjustedP = reader.Number();
                // Judged again from the kept p-value, by the same comparison as in JudgeSteps. A
                // NaN compares false and counts as noise.
                figure.beyondNoise = figure.adjustedP < SIGNIFICANCE_LEVEL;
                step.beyondNoise = step.beyondNoise || figure.beyondNoise;
                step.figures.push_back(figure);
            }
            dimension.steps.push_back(step);
        } else {
            return false;
        }
        reader.EndLine();
    }
    // A text cut off at the end of a line can be read without a failure; the count of dimensions
    // catches one that has lost a whole dimension.
    return !reader.Failed() && history.dimensions.size() == NUM_HISTORY_DIMENSIONS;
}

// These numbers are stored in the table's rows, so changing one would leave the histories kept
// under it unfound or read for the wrong scope.
const int SCOPE_NUMBERS[] = {0, 1};  // All, Clean: processor_history.scope
int64_t ScopeNumber(ResultScope scope) { return SCOPE_NUMBERS[scope == ResultScope::Clean ? 1 : 0]; }

// The model's kept history of `scope`, when it is taken over `count`
// results; `changesWritten` whether the model's changes come from it.
bool ReadKept(SqlConnection& connection, ModelHistory& history, int64_t count, bool& fresh, bool& changesWritten,
              std::string& error) {
    std::vector<SqlRow> rows;
    fresh = false;
    if (!connection.Execute("SELECT result_count, changes_written, history FROM processor_history"
                            " WHERE processor_model = $1 AND scope = $2",
                            {SqlValue::Text(history.processorModel), SqlValue::Integer(ScopeNumber(history.scope))},
                            &rows, error)) {
        return false;
    }
    // Returning true only means that the query worked. With no row, or one taken over another
    // count, `fresh` stays false and `changesWritten` stays as the caller set it.
    if (rows.empty() || rows[0].at(0).AsInteger() != count) return true;
    changesWritten = rows[0].at(1).AsInteger() != 0;
    fresh = ParseKept(rows[0].at(2).AsText(), history);
    return true;
}

bool ReadRows(SqlConnection& connection, const std::string& model, ResultScope scope, std::vector<HistoryRow>& rows,
              std::string& error) {
    std::vector<SqlRow> read;
    // The figures start at column 3, after the three named ones, and follow the order of
    // ModelFigures().
    if (!connection.Execute("SELECT kernel, os, registered_at, " + ModelFigureColumns() +
                                " FROM results WHERE processor_model = $1" + ScopeCondition(scope),
                            {SqlValue::Text(model)}, &read, error)) {
        return false;
    }
    size_t figureCount = ModelFigures().size();
    rows.resize(read.size());
    for (size_t r = 0; r < read.size(); r++) {
        rows[r].kernel = read[r].at(0).AsText();
        rows[r].os = read[r].at(1).AsText();
        rows[r].registeredAt = read[r].at(2).AsInteger();
        rows[r].figures.resize(figureCount);
        for (size_t f = 0; f < figureCount; f++) rows[r].figures[f] = read[r].at(3 + f).AsReal();
    }
    return true;
}

// NaN as null in the changes' JSON.
json Number(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }
// The way back from Number: null, or anything else that is not a number, becomes NaN.
double NumberFrom(const json& value) {
    return value.is_number() ? value.get<double>() : std::numeric_limits<double>::quiet_NaN();
}

// One entry per figure beyond the noise: its number, ratio and adjusted p-value. [0, 1.1, 0.036]
// says that figure 0, the CPU Tresk, rose by a tenth. The number is a position in ModelFigures(),
// so reordering that table would relabel the rows already kept.
json ChangedFiguresText(const HistoryStep& step) {
    json figures = json::array();
    for (size_t f = 0; f < step.figures.size(); f++) {
        // A NaN p-value cannot pass this test, so the adjusted p-value needs no conversion to
        // null, while the ratio goes through Number.
        if (step.figures[f].beyondNoise)
            figures.push_back({f, Number(step.figures[f].ratio), step.figures[f].adjustedP});
    }
    return figures;
}

// The model's steps beyond the noise, in place of those kept before.
bool WriteChanges(SqlConnection& connection, const ModelHistory& history, std::string& error) {
    SqlValue model = SqlValue::Text(history.processorModel);
    // Removes the rows of both dimensions at once. KeepHistory's transaction holds this and the
    // inserts together, so a failed insert does not cost the model its earlier changes.
    if (!connection.Execute("DELETE FROM processor_changes WHERE processor_model = $1", {model}, nullptr, error)) {
        return false;
    }
    for (const HistoryDimension& dimension : history.dimensions) {
        for (const HistoryStep& step : dimension.steps) {
            if (!step.beyondNoise) continue;
            // A change is dated by the earliest result that has the later version.
            const HistoryVersion& later = dimension.versions[step.to];
            if (!connection.Execute(
                    "INSERT INTO processor_changes (processor_model, dimension, from_version,"
                    " to_version, first_seen, figures) VALUES ($1, $2, $3, $4, $5, $6)",
                    {model, SqlValue::Text(dimension.name), SqlValue::Text(dimension.versions[step.from].version),
                     SqlValue::Text(later.version), SqlValue::Integer(later.firstSeen),
                     SqlValue::Text(ChangedFiguresText(step).dump())},
                    nullptr, error)) {
                return false;
            }
        }
    }
    return true;
}

// Keeps `history` unless one over more results is kept already; with its
// steps as the model's changes when it is over the model's basis.
bool KeepHistory(SqlConnection& connection, const ModelHistory& history, bool basis, std::string& error) {
    return InTransaction(connection, true, error, [&] {
        std::vector<SqlRow> kept;
        // An equal count may overwrite, unlike in KeepMedians: ReadModelHistory stores an
        // unchanged history again when only its changes still have to be written. With a plain
        // "less than" that write would be refused each time.
        if (!connection.Execute(
                "INSERT INTO processor_history (processor_model, scope, result_count, changes_written, history)"
                " VALUES ($1, $2, $3, $4, $5) ON CONFLICT (processor_model, scope) DO UPDATE SET"
                " result_count = excluded.result_count, changes_written = excluded.changes_written,"
                " history = excluded.history WHERE processor_history.result_count <= excluded.result_count"
                " RETURNING result_count",
                {SqlValue::Text(history.processorModel), SqlValue::Integer(ScopeNumber(history.scope)),
                 SqlValue::Integer(history.resultCount), SqlValue::Integer(basis ? 1 : 0),
                 SqlValue::Text(KeptForm(history))},
                &kept, error)) {
            return false;
        }
        // RETURNING gives no row when the WHERE refused the update. The changes are then left
        // alone too, since they belong to the history over more results.
        return kept.empty() || !basis || WriteChanges(connection, history, error);
    });
}

// The medians of the history's results: its overall medians.
ProcessorMedians MediansOf(const ModelHistory& history) {
    ProcessorMedians medians;
    medians.processorModel = history.processorModel;
    medians.scope = history.scope;
    medians.resultCount = history.resultCount;
    const std::vector<ModelFigure>& figures = ModelFigures();
    for (size_t f = 0; f < figures.size(); f++) {
        // A figure without values is 0 in ProcessorMedians, not NaN.
        double median = std::isfinite(history.overall[f]) ? history.overall[f] : 0;
        // The tests have a null score pointer and match neither score; the scores have test -1 and
        // are kept out of testResults by the last condition.
        if (figures[f].score == &StoredResults::cpuTresk) medians.cpuTresk = median;
        if (figures[f].score == &StoredResults::memTresk) medians.memTresk = median;
        if (figures[f].test >= 0) medians.testResults[figures[f].test] = median;
    }
    return medians;
}

// One model's counts and kept histories, as the changes page sees them.
struct ModelState {
    std::string model;
    ModelVerdicts counts;
    bool current = false;  // its basis's history and changes are taken over its present results
};

bool ReadModelStates(SqlConnection& connection, std::vector<ModelState>& states, std::string& error) {
    std::vector<SqlRow> rows;
    // The join gives a model one row for each scope it has a history of, or a single row with
    // nulls when it has none. The order keeps a model's rows together, which the comparison with
    // states.back() below depends on.
    if (!connection.Execute("SELECT c.processor_model, c.result_count, c.clean_count, c.implausible_count,"
                            " c.implausible_clean_count, h.scope, h.result_count, h.changes_written"
                            " FROM processor_counts AS c LEFT JOIN processor_history AS h"
                            " ON h.processor_model = c.processor_model ORDER BY c.result_count DESC, c.processor_model",
                            {}, &rows, error)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        if (states.empty() || states.back().model != row.at(0).AsText()) {
            ModelState state;
            state.model = row.at(0).AsText();
            state.counts.resultCount = row.at(1).AsInteger();
            state.counts.clean = row.at(2).AsInteger();
            state.counts.implausible = row.at(3).AsInteger();
            state.counts.implausibleClean = row.at(4).AsInteger();
            states.push_back(state);
        }
        ModelState& state = states.back();
        if (row.at(5).kind == SqlValue::Kind::Null) continue;
        ResultScope basis = BasisOf(state.counts);
        // Joined with the earlier value, because the row of the other scope may come second and
        // must not undo a match. A match needs the basis's scope, its present count and the
        // changes written.
        state.current =
            state.current || (row.at(5).AsInteger() == ScopeNumber(basis) &&
                              row.at(6).AsInteger() == CountInScope(state.counts, basis) && row.at(7).AsInteger() != 0);
    }
    return true;
}

ModelChange ChangeFromRow(const SqlRow& row) {
    ModelChange change;
    change.processorModel = row.at(0).AsText();
    change.dimension = row.at(1).AsText();
    change.fromVersion = row.at(2).AsText();
    change.toVersion = row.at(3).AsText();
    change.firstSeen = row.at(4).AsInteger();
    // The last argument turns off exceptions: damaged text gives a value that is not an array, and
    // the change is returned without figures.
    json figures = json::parse(row.at(5).AsText(), nullptr, false);
    if (!figures.is_array()) return change;
    for (const json& f : figures) {
        // The number will index ModelFigures(), so an entry outside the table is dropped while the
        // rest of the change is kept.
        if (!f.is_array() || f.size() != 3 || !f[0].is_number_unsigned() ||
            f[0].get<size_t>() >= ModelFigures().size()) {
            continue;
        }
        change.figures.push_back({f[0].get<size_t>(), NumberFrom(f[1]), NumberFrom(f[2])});
    }
    return change;
}

}  // namespace

bool VersionBefore(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    // Compares run by run: for "6.10" and "6.9" the runs "6" and "." are equal, then 10 has more
    // digits than 9, so "6.9" comes first.
    while (i < a.size() && j < b.size()) {
        std::string runA = RunAt(a, i), runB = RunAt(b, j);
        // Only two runs of digits compare as numbers; a run of digits against one of other
        // characters compares as text.
        bool numbers = IsDigit(runA[0]) && IsDigit(runB[0]);
        int order = numbers ? CompareNumbers(runA, runB) : runA.compare(runB);
        if (order != 0) return order < 0;
        // The two positions move separately, since equal numbers can differ in length, as "01" and
        // "1" do.
        i += runA.size();
        j += runB.size();
    }
    if ((i < a.size()) != (j < b.size())) return j < b.size();  // a prefix first
    return a < b;                                               // equal by runs ("01" and "1"): still one order
}

ModelHistory TakeHistory(const std::string& processorModel, ResultScope scope, const std::vector<HistoryRow>& rows) {
    ModelHistory history;
    history.processorModel = processorModel;
    history.scope = scope;
    // Counted from the rows and not from the counts read earlier. If a result arrives between the
    // two queries, the history is still kept with the number it was really taken over.
    history.resultCount = int64_t(rows.size());
    for (size_t f = 0; f < ModelFigures().size(); f++) history.overall.push_back(OverallMedian(rows, f));
    for (size_t d = 0; d < NUM_HISTORY_DIMENSIONS; d++) {
        history.dimensions.push_back(TakeDimension(HISTORY_DIMENSIONS[d], DIMENSION_RULES[d], rows));
    }
    return history;
}

bool ReadModelHistory(SqlConnection& connection, const std::string& processorModel, ResultScope scope,
                      ModelHistory& history, std::string& error) {
    history = ModelHistory();
    history.processorModel = processorModel;
    history.scope = scope;
    ModelVerdicts counts;
    if (!ReadModelVerdicts(connection, processorModel, counts, error)) return false;
    // The scope the model is judged by can move from one to the other as its counts change, so it
    // is worked out anew on each call.
    bool basis = BasisOf(counts) == scope;
    bool fresh = false, changesWritten = false;
    if (!ReadKept(connection, history, CountInScope(counts, scope), fresh, changesWritten, error)) return false;
    // A fresh history is not enough for the basis: it may have been kept while the other scope was
    // the basis, and then its steps are not yet in processor_changes.
    if (fresh && (changesWritten || !basis)) return true;
    std::string ignored;
    // When only the changes are due, the rows are not read again and the parsed history is stored
    // as it is.
    if (!fresh) {
        std::vector<HistoryRow> rows;
        if (!ReadRows(connection, processorModel, scope, rows, error)) return false;
        history = TakeHistory(processorModel, scope, rows);
        // The same results' medians, kept for the page that shows them
        // beside the history, which then need not read them again.
        KeepModelMedians(connection, MediansOf(history), ignored);
    }
    // Kept for the next view; the history is right whether or not that
    // succeeds (another server may have kept a newer one meanwhile).
    KeepHistory(connection, history, basis, ignored);
    return true;
}

bool ReadChanges(SqlConnection& connection, int64_t offset, int limit, double budgetSeconds, ChangeList& changes,
                 std::string& error) {
    changes = ChangeList();
    std::vector<ModelState> states;
    if (!ReadModelStates(connection, states, error)) return false;
    auto start = std::chrono::steady_clock::now();
    // Models with the most results come first, so they are the ones brought up to date when the
    // budget runs out.
    for (const ModelState& state : states) {
        if (state.current) continue;
        double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Not used afterwards: ReadModelHistory is called here for the history and changes it
        // keeps in the database.
        ModelHistory history;
        // The time is looked at before each model and not during one, so a large model can overrun
        // the budget. A budget of 0 updates nothing and only counts the models behind.
        if (spent >= budgetSeconds) {
            changes.modelsBehind++;
        } else if (!ReadModelHistory(connection, state.model, BasisOf(state.counts), history, error)) {
            return false;
        }
    }
    std::vector<SqlRow> rows;
    // Counted after the updates, so that the total includes the changes they have just written.
    if (!connection.Execute("SELECT COUNT(*) FROM processor_changes", {}, &rows, error)) return false;
    changes.total = rows.at(0).at(0).AsInteger();
    rows.clear();
    // A version ends at most one step in its dimension, so these columns leave no ties, and the
    // order stays the same from one page to the next.
    if (!connection.Execute("SELECT processor_model, dimension, from_version, to_version, first_seen, figures"
                            " FROM processor_changes ORDER BY first_seen DESC, processor_model, dimension, to_version"
                            " LIMIT $1 OFFSET $2",
                            {SqlValue::Integer(limit), SqlValue::Integer(offset)}, &rows, error)) {
        return false;
    }
    for (const SqlRow& row : rows) changes.changes.push_back(ChangeFromRow(row));
    return true;
}
