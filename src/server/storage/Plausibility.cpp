#include "server/storage/Plausibility.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "server/storage/ModelFigures.h"
#include "statistics/MedianInterval.h"

namespace {

using nlohmann::json;

// The reference is taken again when the model's plausible results have
// grown by this share since (at every new one while there are few).
const double REFERENCE_GROWTH = 0.05;
const int64_t ALWAYS_RETAKEN_BELOW = 200;

struct Reference {
    int64_t count = 0;  // plausible results it was taken over
    std::vector<FigureScale> scales;  // per ModelFigures()
};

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

std::string ScalesText(const std::vector<FigureScale>& scales) {
    json list = json::array();
    for (const FigureScale& scale : scales) list.push_back({scale.centre, scale.spread, scale.count});
    return list.dump();
}

std::vector<FigureScale> ScalesFrom(const std::string& text) {
    std::vector<FigureScale> scales;
    json list = json::parse(text, nullptr, false);
    if (!list.is_array() || list.size() != ModelFigures().size()) return scales;
    for (const json& item : list) {
        if (!item.is_array() || item.size() != 3 || !item[0].is_number() || !item[1].is_number() ||
            !item[2].is_number_integer()) {
            return {};
        }
        scales.push_back({item[0].get<double>(), item[1].get<double>(), item[2].get<int64_t>()});
    }
    return scales;
}

// The kept reference, if it is still close enough to `plausible` results.
bool ReadReference(SqlConnection& connection, const std::string& model, int64_t plausible, Reference& reference,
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
    fresh = !reference.scales.empty() && plausible < reference.count + growth;
    return true;
}

// The scales of the model's plausible results, taken afresh and kept.
bool TakeReference(SqlConnection& connection, const std::string& model, Reference& reference, std::string& error) {
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT " + ModelFigureColumns() + " FROM results WHERE processor_model = $1" +
                                " AND implausible = 0",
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

bool JudgePlausibility(SqlConnection& connection, ResultRecord& record, std::string& error) {
    record.implausible = false;
    record.implausibleReason.clear();
    int64_t plausible = 0;
    if (!ReadPlausibleCount(connection, record.processorModel, plausible, error)) return false;
    if (plausible < MIN_RESULTS_FOR_PLAUSIBILITY) return true;
    Reference reference;
    bool fresh = false;
    if (!ReadReference(connection, record.processorModel, plausible, reference, fresh, error)) return false;
    if (!fresh && !TakeReference(connection, record.processorModel, reference, error)) return false;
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
    return true;
}
