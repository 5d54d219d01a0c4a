#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "compare/ComparisonJson.h"
#include "compare/ComparisonText.h"
#include "results/TestCatalog.h"
#include "support/PlacedEvidence.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"

namespace {

TEST(RatioToReference, AboveOneIsAlwaysBetter) {
    struct Case {
        double reference, figure;
        bool lowerIsBetter;
        double ratio;  // NaN: no ratio
    };
    const Case cases[] = {
        {100, 150, false, 1.5}, {100, 50, true, 2.0}, {100, 200, true, 0.5},     {0, 100, false, NAN},
        {100, 0, false, NAN},   {NAN, 1, false, NAN}, {1, INFINITY, false, NAN}, {-1, 1, false, NAN},
    };
    for (const Case& c : cases) {
        double ratio = RatioToReference(c.reference, c.figure, c.lowerIsBetter);
        if (std::isnan(c.ratio)) {
            EXPECT_TRUE(std::isnan(ratio)) << c.reference << " " << c.figure;
        } else {
            EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.reference << " " << c.figure;
        }
    }
}

// A crafted file's figures and counts still fit the table's columns.
TEST(ComparisonText, FiguresAndCountsAsTheTableShowsThem) {
    const std::pair<double, const char*> figures[] = {
        {12.34, "12.3"}, {1234.4, "1234"}, {0, "-"}, {NAN, "n/a"}, {1e308, "1.00e+308"}, {2.5e9, "2.50e+09"},
    };
    for (const auto& [figure, text] : figures) EXPECT_EQ(FigureText(figure), text) << text;
    EXPECT_EQ(RatioText(3.1e307), "3.10e+307");
    EXPECT_EQ(RatioText(1.234), "1.23");
    EXPECT_EQ(CountText(1500), "1500");
    EXPECT_EQ(CountText(0), "0");
    EXPECT_EQ(CountText(-2147483648L), "?");
}

TEST(GeometricMean, OverTheRatiosThatAreNumbers) {
    EXPECT_DOUBLE_EQ(GeometricMean({2.0, 0.5}), 1.0);
    EXPECT_DOUBLE_EQ(GeometricMean({2.0, NAN, 8.0}), 4.0);
    EXPECT_TRUE(std::isnan(GeometricMean({NAN})));
    EXPECT_TRUE(std::isnan(GeometricMean({})));
}

// Two saved runs, the second twice as fast everywhere (so latency, twice the
// time, is worse), plus a changed copy of the first.
class CompareSaved : public testing::Test {
protected:
    void SetUp() override {
        Baseline first = ScaledRecord(1.0);
        Baseline second = ScaledRecord(2.0);
        second.mProcessor = "Cortex-A72 <fast>";
        SaveRecord(first, dir.File("a.ox"));
        SaveRecord(second, dir.File("b.ox"));
    }
    Comparison Load(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(dir.File(name));
        std::vector<ComparedFile> files;
        std::string error;
        EXPECT_TRUE(LoadComparedFiles(paths, files, error, warnings)) << error;
        return CompareFiles(files);
    }
    void WriteSidecar(const std::string& name, const std::string& json) {
        WriteFileText(dir.File(name) + ".json", json);
    }

    ScratchDirectory dir;
    std::vector<std::string> warnings;
};

TEST_F(CompareSaved, EighteenRowsWithRatiosAndGroupMeans) {
    Comparison comparison = Load({"a.ox", "b.ox"});
    ASSERT_EQ(comparison.rows.size(), 18u);
    EXPECT_EQ(comparison.rows[0].label, "CPU Tresk");
    EXPECT_EQ(comparison.rows[10].label, "Memory Tresk");
    for (const ComparisonRow& row : comparison.rows) {
        EXPECT_DOUBLE_EQ(row.ratios[0], 1.0) << row.label;
        double expected = row.test == MEMORY_TEST_LATENCY ? 0.5 : 2.0;
        EXPECT_DOUBLE_EQ(row.ratios[1], expected) << row.label;
        if (row.test >= 0) {
            EXPECT_DOUBLE_EQ(row.figures[1], 2 * (1000 + 10 * row.test) / TEST_CATALOG[row.test].displayDivisor);
        }
    }
    EXPECT_DOUBLE_EQ(comparison.geometricMeans[CPU_TEST_GROUP][1], 2.0);
    EXPECT_DOUBLE_EQ(comparison.geometricMeans[MEMORY_TEST_GROUP][1], std::pow(2.0, 5.0 / 7.0));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CompareSaved, PipedTableIsPlainTextWithStatusAndMarks) {
    std::string changed = ReadFileText(dir.File("a.ox"));
    changed.replace(changed.find("ME_WRITE: 1"), 11, "ME_WRITE: 3");
    WriteFileText(dir.File("changed.ox"), changed);
    WriteSidecar("b.ox", R"({"schema_version": 1, "tests": [
        {"number": 0, "verdicts": ["noisy", "throttled"]}, {"number": 14, "verdicts": ["clean"]},
        {"number": 3, "verdicts": ["reduced", "something new"]}, {"number": 99, "verdicts": ["noisy"]}]})");
    std::string table = ComparisonTable(Load({"a.ox", "b.ox", "changed.ox"}), TableStyle());

    for (unsigned char c : table) EXPECT_LT(c, 0x80) << "not plain text";
    EXPECT_NE(table.find("#1 verified"), std::string::npos) << table;
    EXPECT_NE(table.find("#3 MISMATCH"), std::string::npos) << table;
    EXPECT_NE(table.find("Cortex-A72 <fast>"), std::string::npos) << table;
    EXPECT_NE(table.find("4 cores, 1500 MHz"), std::string::npos) << table;
    auto line = [&](const std::string& label) {
        size_t at = table.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        return table.substr(at, table.find('\n', at) - at);
    };
    // Figure, marks, ratio for #2; figure, ratio for #3.
    EXPECT_NE(line("  Integer Math").find("2000 ~T    2.00"), std::string::npos) << line("  Integer Math");
    EXPECT_NE(line("  Sorting").find("R "), std::string::npos) << line("  Sorting");
    EXPECT_EQ(line("  Memory Latency").find('~'), std::string::npos);
    EXPECT_NE(line("  Memory Latency").find("0.50"), std::string::npos) << line("  Memory Latency");
    EXPECT_NE(line("  Memory Write").find("3120"), std::string::npos) << line("  Memory Write");
    EXPECT_NE(line("  CPU tests").find("2.00"), std::string::npos);
    EXPECT_NE(table.find("Marks from the evidence files: ~ noisy T throttled R reduced"), std::string::npos);
    EXPECT_NE(table.find("changed.ox  (checksum MISMATCH"), std::string::npos);
}

size_t CodePoints(const std::string& line) {
    size_t count = 0;
    for (unsigned char c : line) count += (c & 0xC0) != 0x80;
    return count;
}

TEST_F(CompareSaved, TerminalTableHasBarsFittedToTheWidth) {
    Comparison comparison = Load({"a.ox", "b.ox", "a.ox"});
    for (int width : {160, 200, 260}) {
        TableStyle style;
        style.bars = true;
        style.width = width;
        std::string table = ComparisonTable(comparison, style);
        EXPECT_NE(table.find("█"), std::string::npos) << width;
        std::istringstream lines(table);
        std::set<size_t> lastRatioColumns;
        for (std::string text; std::getline(lines, text);) {
            if (text.find("█") == std::string::npos) continue;
            EXPECT_LE(CodePoints(text), static_cast<size_t>(width)) << text;
            // The columns stay aligned whatever length the bars before have.
            size_t lastRatio = text.rfind("1.00 ");
            if (lastRatio != std::string::npos) lastRatioColumns.insert(CodePoints(text.substr(0, lastRatio)));
        }
        EXPECT_EQ(lastRatioColumns.size(), 1u) << table;
    }
    TableStyle narrow;
    narrow.bars = true;
    narrow.width = 120;
    EXPECT_EQ(ComparisonTable(comparison, narrow).find("█"), std::string::npos);
    EXPECT_EQ(BarText(0), "");
    EXPECT_EQ(BarText(8 + 3), "█▍");
}

TEST_F(CompareSaved, JsonCarriesFilesRowsAndMeans) {
    WriteSidecar("a.ox", R"({"schema_version": 1, "tests": [{"number": 5, "verdicts": ["noisy"]}]})");
    std::string changed = ReadFileText(dir.File("b.ox"));
    changed.replace(changed.find("CPU_PRIME: 2"), 12, "CPU_PRIME: .nan\n  X: 2");
    WriteFileText(dir.File("b.ox"), changed);
    nlohmann::json json = ComparisonJson(Load({"a.ox", "b.ox"}));
    ASSERT_EQ(json["files"].size(), 2u);
    EXPECT_EQ(json["files"][0]["checksum"], "verified");
    EXPECT_EQ(json["files"][1]["checksum"], "MISMATCH");
    EXPECT_EQ(json["files"][0]["evidence"], true);
    EXPECT_EQ(json["files"][1]["machine"]["processor_name"], "Cortex-A72 <fast>");
    ASSERT_EQ(json["rows"].size(), 18u);
    const nlohmann::json& prime = json["rows"][1 + CPU_TEST_PRIME];
    EXPECT_EQ(prime["key"], "CPU_PRIME");
    EXPECT_TRUE(prime["figures"][1].is_null());
    EXPECT_TRUE(prime["ratios"][1].is_null());
    const nlohmann::json& latency = json["rows"][2 + MEMORY_TEST_LATENCY];
    EXPECT_EQ(latency["lower_is_better"], true);
    EXPECT_DOUBLE_EQ(latency["ratios"][1].get<double>(), 0.5);
    EXPECT_EQ(json["rows"][1 + CPU_TEST_COMPRESSION]["verdicts"][0], nlohmann::json({"noisy"}));
    EXPECT_TRUE(json["rows"][1 + CPU_TEST_COMPRESSION]["verdicts"][1].is_null());
    EXPECT_DOUBLE_EQ(json["geometric_means"]["cpu"][1].get<double>(), 2.0);  // prime left out
}

// An evidence file is read like a results file: only a regular file of a
// bounded size, opened without waiting. Anything else is left out with its
// reason, and the comparison goes on.
TEST_F(CompareSaved, UnusableSidecarIsLeftOutWithAWarning) {
    namespace fs = std::filesystem;
    std::string sidecar = dir.File("b.ox.json");
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", [&] { WriteFileText(sidecar, "{not json"); }, "is not a JSON object"},
        {"another schema", [&] { WriteFileText(sidecar, R"({"schema_version": 2, "tests": []})"); },
         "has no schema_version 1"},
        {"an array", [&] { WriteFileText(sidecar, "[1, 2]"); }, "is not a JSON object"},
        {"a directory", [&] { fs::create_directory(sidecar); }, "Is a directory"},
        {"a FIFO, which would block", [&] { ASSERT_EQ(mkfifo(sidecar.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", sidecar); }, "not a regular file"},
        {"larger than any evidence file",
         [&] {
             WriteFileText(sidecar, R"({"schema_version": 1, "tests": []})");
             fs::resize_file(sidecar, 16 * 1024 * 1024 + 1);
         },
         "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(sidecar);
        c.make();
        warnings.clear();
        Comparison comparison = Load({"a.ox", "b.ox"});
        EXPECT_EQ(comparison.rows.size(), 18u);
        EXPECT_FALSE(comparison.files[1].evidence.present);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind("evidence left out: ", 0), 0u) << warnings[0];
        EXPECT_NE(warnings[0].find(sidecar), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
    }
}

// Both files of the two-class machine: the integer test mixed in both, the
// single-threaded test on the fast class in #1 and the slow one in #2, the
// integer test run once more on each class.
TEST_F(CompareSaved, KindsPlacementsAndRunsByKindFromTheEvidence) {
    Baseline first = ScaledRecord(1.0);
    Baseline second = ScaledRecord(2.0);
    WritePlacedEvidence(first, dir.File("a.ox"), 1);
    WritePlacedEvidence(second, dir.File("b.ox"), 0);
    Comparison comparison = Load({"a.ox", "b.ox"});
    const EvidenceSidecar& evidence = comparison.files[0].evidence;
    EXPECT_EQ(evidence.processorKinds, "1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed)");
    EXPECT_EQ(evidence.tests[CPU_TEST_INTEGER].verdicts, std::vector<std::string>{"mixed"});
    EXPECT_EQ(evidence.tests[CPU_TEST_SINGLE_THREAD].placementKinds,
              std::vector<std::string>{"AMD EPYC, class 1 of 2"});
    ASSERT_EQ(evidence.perKind.size(), 2u);
    EXPECT_EQ(evidence.perKind[1].cpus, "0");
    EXPECT_DOUBLE_EQ(evidence.perKind[1].figures[CPU_TEST_INTEGER], 500);

    EXPECT_EQ(comparison.rows[1 + CPU_TEST_SINGLE_THREAD].placedElsewhere, (std::vector<bool>{false, true}));
    EXPECT_EQ(comparison.rows[1 + CPU_TEST_INTEGER].placedElsewhere, (std::vector<bool>{false, false}));
    ASSERT_EQ(comparison.kindRows.size(), 2u);
    EXPECT_EQ(comparison.kindRows[1].kind, 2);
    EXPECT_DOUBLE_EQ(comparison.kindRows[1].ratios[1], 2.0);

    std::string table = ComparisonTable(comparison, TableStyle());
    auto line = [&](const std::string& label, size_t from = 0) {
        size_t at = table.find(label, from);
        EXPECT_NE(at, std::string::npos) << label;
        return table.substr(at, table.find('\n', at) - at);
    };
    EXPECT_NE(line("  CPU Single Threaded").find(" P "), std::string::npos) << line("  CPU Single Threaded");
    EXPECT_NE(line("  Integer Math").find("1000 M "), std::string::npos) << line("  Integer Math");
    EXPECT_NE(line("  Integer Math").find("2000 M "), std::string::npos) << line("  Integer Math");
    EXPECT_NE(table.find("1× AMD EPYC (class ...  1× AMD EPYC (class ..."), std::string::npos) << table;
    size_t byKind = table.find("By kind (each processor test on one kind alone)\nKind 1\n  Integer Math");
    ASSERT_NE(byKind, std::string::npos) << table;
    EXPECT_NE(table.find("\nKind 2\n  Integer Math", byKind), std::string::npos) << table;
    EXPECT_NE(table.find("\n#2 processors: 1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed); "
                         "kind 1 cpu1 (AMD EPYC, class 1 of 2); kind 2 cpu0 (AMD EPYC, class 2 of 2)\n"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("M mixed ? unverified, P placed on other kinds than #1"), std::string::npos) << table;

    nlohmann::json json = ComparisonJson(comparison);
    EXPECT_EQ(json["rows"][1 + CPU_TEST_SINGLE_THREAD]["placed_on_other_kinds"], nlohmann::json({false, true}));
    EXPECT_EQ(json["files"][1]["machine"]["processor_kinds"], evidence.processorKinds);
    EXPECT_EQ(json["files"][1]["kinds"][0]["cpus"], "1");
    ASSERT_EQ(json["kind_rows"].size(), 2u);
    EXPECT_EQ(json["kind_rows"][0]["figures"], nlohmann::json({1000, 2000}));

    // Without runs by kind in every file, no rows by kind.
    Baseline third = ScaledRecord(3.0);
    SaveRecord(third, dir.File("c.ox"));
    EXPECT_TRUE(Load({"a.ox", "b.ox", "c.ox"}).kindRows.empty());
}

TEST(EvidenceSidecar, ReadsTheFieldsThatArePresent) {
    ScratchDirectory dir;
    WriteFileText(dir.File("r.ox.json"), R"({"schema_version": 1, "extra": {}, "tests": [
        {"number": 2, "verdicts": ["clean"], "iterations": [10, 12, "x", 11],
         "spread": {"median": 11, "minimum": 10, "maximum": 12, "cv_percent": 7.4}},
        {"number": 4}, "junk", {"verdicts": ["noisy"]},
        {"number": 4294967296, "verdicts": ["noisy"]}, {"number": -4294967296, "verdicts": ["noisy"]},
        {"number": 18446744073709551615, "verdicts": ["noisy"]}]})");
    EvidenceSidecar evidence;
    std::string error;
    ASSERT_TRUE(ReadEvidenceSidecar(dir.File("r.ox"), evidence, error)) << error;
    EXPECT_TRUE(evidence.present);
    const TestEvidence& prime = evidence.tests[CPU_TEST_PRIME];
    EXPECT_EQ(prime.verdicts, std::vector<std::string>{"clean"});
    EXPECT_EQ(prime.iterations, (std::vector<double>{10, 12, 11}));
    EXPECT_TRUE(prime.hasSpread);
    EXPECT_DOUBLE_EQ(prime.spread.cvPercent, 7.4);
    EXPECT_FALSE(evidence.tests[CPU_TEST_ENCRYPTION].hasSpread);
    // Numbers past the tests' range name no test, whatever their width.
    EXPECT_TRUE(evidence.tests[CPU_TEST_INTEGER].verdicts.empty());
    EXPECT_EQ(VerdictMarks({"clean"}), "");
    EXPECT_EQ(VerdictMarks({"unverified", "throttled"}), "T?");
    EXPECT_EQ(VerdictMarks({"reduced", "noisy", "noisy"}), "~R");

    ASSERT_TRUE(ReadEvidenceSidecar(dir.File("none.ox"), evidence, error));
    EXPECT_FALSE(evidence.present);
}

}  // namespace
