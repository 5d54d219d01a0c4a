/*
 * Counts a model's scores into equal-width bins with two queries per column: the first takes the
 * count and the two extremes, the second groups the rows by bin number, so single scores are not
 * fetched. ReadDistribution checks the bin count and reads both columns in one transaction, so
 * that they describe the same results. ReadHistogram does neither itself and relies on its caller
 * for both.
 */
#include "server/storage/Histograms.h"

#include <algorithm>

#include "server/storage/EvidenceTables.h"

namespace {

// How the back ends take the whole part of a non-negative number.
std::string WholePart(SqlDialect dialect, const std::string& expression) {
    // CAST cuts towards zero, which equals rounding down here because the lowest value has been
    // subtracted first.
    return dialect == SqlDialect::Sqlite ? "CAST(" + expression + " AS INTEGER)" : "FLOOR(" + expression + ")";
}

}  // namespace

bool ReadDistribution(SqlConnection& connection, const std::string& processorModel, ResultScope scope, int bins,
                      Histogram& cpuTresk, Histogram& memTresk, std::string& error) {
    cpuTresk = Histogram();
    memTresk = Histogram();
    if (bins < 1 || bins > MAX_HISTOGRAM_BINS) {
        error = "a distribution needs 1 to " + std::to_string(MAX_HISTOGRAM_BINS) + " bins";
        return false;
    }
    return InTransaction(connection, false, error, [&] {
        return ReadHistogram(connection, "cpu_tresk", processorModel, scope, bins, cpuTresk, error) &&
               ReadHistogram(connection, "mem_tresk", processorModel, scope, bins, memTresk, error);
    });
}

// A column name cannot be a bound parameter, so `column` goes into the SQL text as it is and has
// to be one of the program's own names.
bool ReadHistogram(SqlConnection& connection, const std::string& column, const std::string& processorModel,
                   ResultScope scope, int bins, Histogram& histogram, std::string& error) {
    const std::string inScope = ScopeCondition(scope);
    std::vector<SqlRow> rows;
    if (!connection.Execute("SELECT COUNT(*), MIN(" + column + "), MAX(" + column +
                                ") FROM results WHERE processor_model = $1" + inScope,
                            {SqlValue::Text(processorModel)}, &rows, error)) {
        return false;
    }
    int64_t count = rows.at(0).at(0).AsInteger();
    // MIN and MAX are null over no rows, so they are not read.
    if (count == 0) return true;
    histogram.low = rows[0].at(1).AsReal();
    histogram.high = rows[0].at(2).AsReal();
    double width = histogram.high - histogram.low;
    if (width <= 0) {
        // Every result has the same score: one bar, not many empty ones.
        histogram.counts.assign(1, count);
        return true;
    }
    // An empty bin gets no row from GROUP BY and keeps this 0.
    histogram.counts.assign(bins, 0);
    // With a low of 100, a width of 200 and 4 bins, 150 gives 50 * 4 / 200 = 1.
    std::string bucket = WholePart(connection.Dialect(), "(" + column + " - $2) * $3 / $4");
    rows.clear();
    if (!connection.Execute("SELECT " + bucket + " AS bucket, COUNT(*) FROM results WHERE processor_model = $1" +
                                inScope + " GROUP BY bucket",
                            {SqlValue::Text(processorModel), SqlValue::Real(histogram.low), SqlValue::Real(bins),
                             SqlValue::Real(width)},
                            &rows, error)) {
        return false;
    }
    for (const SqlRow& row : rows) {
        // The highest value lands on the upper edge: it belongs to the last bin.
        int64_t index = std::clamp<int64_t>(row.at(0).AsInteger(), 0, bins - 1);
        histogram.counts[index] += row.at(1).AsInteger();
    }
    return true;
}
