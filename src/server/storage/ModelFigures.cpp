/*
 * Builds the ordered table of figures once, on first use, and derives from it the column list for
 * a SELECT and the lookup of a stored value. A figure's position ties a column read to its
 * meaning, so both keep the table's order.
 */
#include "server/storage/ModelFigures.h"

#include "results/TestCatalog.h"
#include "server/storage/ResultSchema.h"

const std::vector<ModelFigure>& ModelFigures() {
    static const std::vector<ModelFigure> figures = [] {
        std::vector<ModelFigure> list = {
            {TEST_GROUPS[CPU_TEST_GROUP].scoreName, "cpu_tresk", "cpuTresk", -1, &StoredResults::cpuTresk, false, 1, "",
             true},
            {TEST_GROUPS[MEMORY_TEST_GROUP].scoreName, "mem_tresk", "memTresk", -1, &StoredResults::memTresk, false, 1,
             "", true},
        };
        for (const TestDescriptor& test : TEST_CATALOG) {
            list.push_back({test.name, ResultColumnName(test.number), test.resultsKey, test.number, nullptr,
                            LowerIsBetter(test.number), test.displayDivisor, test.unitText,
                            test.number != MEMORY_TEST_AVAILABLE_RAM});
        }
        return list;
    }();
    return figures;
}

double FigureOf(const StoredResults& results, const ModelFigure& figure) {
    // A score has test -1, which must not index testResults, so the member pointer decides first.
    return figure.score != nullptr ? results.*figure.score : results.testResults[figure.test];
}

const std::string& ModelFigureColumns() {
    static const std::string columns = [] {
        std::string text;
        for (const ModelFigure& figure : ModelFigures()) text += (text.empty() ? "" : ", ") + figure.column;
        return text;
    }();
    return columns;
}
