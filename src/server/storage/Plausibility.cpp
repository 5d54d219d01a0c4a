#include "server/storage/Plausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "server/storage/ModelFigures.h"
#include "statistics/MedianInterval.h"

namespace {

// The reference is taken again at every new plausible result while a
// model has few (reading them costs little), and then each time they have
// grown by a quarter: 9 times more from 50 to 300, 10 times more to 3,000.
// The median and spread of four fifths of a model's results are as good a
// yardstick as those of all.
const int64_t ALWAYS_RETAKEN_BELOW = 50;
const double REFERENCE_GROWTH = 0.25;

bool ReadPlausibleCount(SqlConnection& connection, const std::string& model, int64_t& count, std::string& error) {
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT COALESCE(SUM(result_count - implausible_count), 0) FROM processor_counts"
                            " WHERE processor_model = $1",
                            {SqlValue::Text(model)}, &rows, error)) {
        return false;
    }
    count = rows.at(0).at(0).AsInteger();
    return true;
}

// "CENTRE SPREAD COUNT" per figure, numbers as printf writes them.
std::string ScalesText(const std::vector<FigureScale>& scales) {
    std::string text;
    for (const FigureScale& scale : scales) {
        char figure[96];
        std::snprintf(figure, sizeof figure, "%s%.17g %.17g %lld", text.empty() ? "" : " ", scale.centre, scale.spread,
                      static_cast<long long>(scale.count));
        text += figure;
    }
    return text;
}

// The scales of ScalesText; none when the text is not such a list.
std::vector<FigureScale> ScalesFrom(const std::string& text) {
    std::vector<FigureScale> scales;
    const char* at = text.c_str();
    for (size_t f = 0; f < ModelFigures().size(); f++) {
        double numbers[3];
        for (double& number : numbers) {
            char* after = nullptr;
            number = std::strtod(at, &after);
            if (after == at) return {};
            at = after;
        }
        scales.push_back({numbers[0], numbers[1], int64_t(numbers[2])});
    }
    return scales;
}

// The kept reference, and whether it is still close enough to the
// model's reference.plausible results.
bool ReadKeptReference(SqlConnection& connection, const std::string& model, PlausibilityReference& reference,
                       bool& fresh, std::string& error) {
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT result_count, scales FROM processor_reference WHERE processor_model = $1",
                            {SqlValue::Text(model)}, &rows, error)) {
        return false;
    }
    fresh = false;
    if (rows.empty()) return true;
    reference.count = rows[0].at(0).AsInteger();
    reference.scales = ScalesFrom(rows[0].at(1).AsText());
    int64_t growth = reference.count < ALWAYS_RETAKEN_BELOW
                         ? 1
                         : std::max<int64_t>(1, int64_t(REFERENCE_GROWTH * double(reference.count)));
    fresh = !reference.scales.empty() && reference.plausible < reference.count + growth;
    return true;
}

// The scales of the model's plausible results, taken afresh and kept.
bool TakeReference(SqlConnection& connection, const std::string& model, PlausibilityReference& reference,
                   std::string& error) {
    std::vector<SqlRow> rows;
    if (!connection.Execute(
            "SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1" + " AND implausible = 0",
            {SqlValue::Text(model)}, &rows, error)) {
        return false;
    }
    reference.count = int64_t(rows.size());
    reference.scales.clear();
    std::vector<double> figures(rows.size());
    for (size_t f = 0; f < ModelFigures().size(); f++) {
        for (size_t r = 0; r < rows.size(); r++) figures[r] = rows[r].at(f).AsReal();
        LogScale scale = RobustLogScale(figures);
        reference.scales.push_back({scale.centre, scale.spread, int64_t(scale.count)});
    }
    return connection.Execute(
        "INSERT INTO processor_reference (processor_model, result_count, scales) VALUES ($1, $2, $3)"
        " ON CONFLICT (processor_model) DO UPDATE SET result_count = excluded.result_count,"
        " scales = excluded.scales WHERE processor_reference.result_count < excluded.result_count",
        {SqlValue::Text(model), SqlValue::Integer(reference.count), SqlValue::Text(ScalesText(reference.scales))},
        nullptr, error);
}

// "9.8", "12", "0.21": a ratio to two figures.
std::string RatioText(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio >= 10 ? "%.0f" : "%.2g", ratio);
    return text;
}

// "985", "3.1", "21000": a median as the pages show a figure.
std::string MedianText(double median) {
    char text[32];
    std::snprintf(text, sizeof text, median >= 100 ? "%.0f" : "%.3g", median);
    return text;
}

// "CPU Tresk 9.8× the model's median of 985 over 20 results",
// "Integer Math 2.1× the model's median of 4200 Million Operations/s over 5000 results".
std::string Reason(const ModelFigure& figure, double value, const FigureScale& scale) {
    double median = std::exp(scale.centre);
    std::string unit = *figure.unit ? std::string(" ") + figure.unit : "";
    return std::string(figure.name) + " " + RatioText(value / median) + "\u00d7 the model's median of " +
           MedianText(median / figure.displayDivisor) + unit + " over " + std::to_string(scale.count) + " results";
}

}  // namespace

double BeyondLimits(double figure, const FigureScale& scale, bool lowerIsBetter) {
    if (!(figure > 0) || !std::isfinite(figure) || scale.count < MIN_RESULTS_FOR_PLAUSIBILITY) return 0;
    double better = std::log(figure) - scale.centre;
    if (lowerIsBetter) better = -better;
    double spread = std::isfinite(scale.spread) ? scale.spread : 0;
    double faster = std::max(PLAUSIBLE_FASTER_SPREADS * spread, std::log(PLAUSIBLE_FASTER_FACTOR));
    double slower = std::max(PLAUSIBLE_SLOWER_SPREADS * spread, std::log(PLAUSIBLE_SLOWER_FACTOR));
    double beyond = better > 0 ? better / faster : -better / slower;
    return beyond > 1 ? beyond : 0;
}

bool ReadReference(SqlConnection& connection, const std::string& processorModel, PlausibilityReference& reference,
                   std::string& error) {
    reference = PlausibilityReference();
    bool fresh = false;
    bool read = InTransaction(connection, false, error, [&] {
        return ReadPlausibleCount(connection, processorModel, reference.plausible, error) &&
               ReadKeptReference(connection, processorModel, reference, fresh, error);
    });
    if (!read) return false;
    if (fresh || reference.plausible < MIN_RESULTS_FOR_PLAUSIBILITY) return true;
    return InTransaction(connection, true, error,
                         [&] { return TakeReference(connection, processorModel, reference, error); });
}

void JudgePlausibility(const PlausibilityReference& reference, ResultRecord& record) {
    record.implausible = false;
    record.implausibleReason.clear();
    if (reference.plausible < MIN_RESULTS_FOR_PLAUSIBILITY || reference.scales.empty()) return;
    double farthest = 0;
    const std::vector<ModelFigure>& figures = ModelFigures();
    for (size_t f = 0; f < figures.size(); f++) {
        if (!figures[f].judged) continue;
        double value = FigureOf(record.results, figures[f]);
        double beyond = BeyondLimits(value, reference.scales[f], figures[f].lowerIsBetter);
        // The reason names the figure farthest out; of figures as far out
        // (a file scaled throughout), the first: the Tresk scores.
        if (beyond <= farthest * (1 + 1e-9)) continue;
        farthest = beyond;
        record.implausible = true;
        record.implausibleReason = Reason(figures[f], value, reference.scales[f]);
    }
}
