/*
 * Exercises the comparison of saved results, from files on disk or built in memory to the finished
 * table and JSON. The fixture writes two records into a scratch directory; a test may alter a
 * results file or put evidence beside it, and Load then runs LoadComparedFiles and CompareFiles in
 * one step. The outcome is checked at three levels: the Comparison itself, the text of
 * ComparisonTable and the object of ComparisonJson. The first file is the reference of the ratios,
 * so the order of the names handed to Load matters. Evidence has to be in place before Load, since
 * it is read there.
 */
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
#include "sidecar/EvidenceDocument.h"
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
    // 150 against 100 is 150 / 100 = 1.5 where more is better, while a time of 50 against 100 is
    // turned over to 100 / 50 = 2.0. Zero, negative, infinite and NaN inputs give NaN, not an
    // infinite or negative ratio that would spoil a mean.
    const Case cases[] = {
        {100, 150, false, 1.5}, {100, 50, true, 2.0}, {100, 200, true, 0.5},     {0, 100, false, NAN},
        {100, 0, false, NAN},   {NAN, 1, false, NAN}, {1, INFINITY, false, NAN}, {-1, 1, false, NAN},
    };
    for (const Case& c : cases) {
        double ratio = RatioToReference(c.reference, c.figure, c.lowerIsBetter);
        // NaN is unequal even to itself, so EXPECT_DOUBLE_EQ would fail on an expected NaN.
        if (std::isnan(c.ratio)) {
            EXPECT_TRUE(std::isnan(ratio)) << c.reference << " " << c.figure;
        } else {
            EXPECT_DOUBLE_EQ(ratio, c.ratio) << c.reference << " " << c.figure;
        }
    }
}

// A crafted file's figures and counts still fit the table's columns.
TEST(ComparisonText, FiguresAndCountsAsTheTableShowsThem) {
    // The form follows the size: 12.34 keeps one decimal, 1234.4 none, and 2.5e9 gets three digits
    // and an exponent. A zero figure prints as a dash and NaN as n/a, so neither reads as a
    // measurement.
    const std::pair<double, const char*> figures[] = {
        {12.34, "12.3"}, {1234.4, "1234"}, {0, "-"}, {NAN, "n/a"}, {1e308, "1.00e+308"}, {2.5e9, "2.50e+09"},
    };
    for (const auto& [figure, text] : figures) EXPECT_EQ(FigureText(figure), text) << text;
    EXPECT_EQ(RatioText(3.1e307), "3.10e+307");
    EXPECT_EQ(RatioText(1.234), "1.23");
    EXPECT_EQ(CountText(1500), "1500");
    EXPECT_EQ(CountText(0), "0");
    // A count of zero prints as 0, unlike a zero figure, and a negative count becomes a question
    // mark; the value here is the lowest a 32-bit int holds.
    EXPECT_EQ(CountText(-2147483648L), "?");
}

TEST(GeometricMean, OverTheRatiosThatAreNumbers) {
    EXPECT_DOUBLE_EQ(GeometricMean({2.0, 0.5}), 1.0);
    // NaN is left out of both the product and the number of factors: the square root of 2 * 8 is
    // 4, where counting it as a third factor would give about 2.52. With nothing left to average
    // the result is NaN, not 1.
    EXPECT_DOUBLE_EQ(GeometricMean({2.0, NAN, 8.0}), 4.0);
    EXPECT_TRUE(std::isnan(GeometricMean({NAN})));
    EXPECT_TRUE(std::isnan(GeometricMean({})));
}

// Figures around `centre`, one per factor.
std::vector<double> RunsAround(double centre, const std::vector<double>& factors) {
    std::vector<double> runs;
    for (double factor : factors) runs.push_back(centre * factor);
    return runs;
}

// An evidence file's text with these runs per test.
std::string SidecarWithRuns(const RunsOfTests& tests) {
    nlohmann::json document{{"schema_version", 1}, {"tests", nlohmann::json::array()}};
    for (const auto& [test, runs] : tests) {
        // No signature is written, so such a file counts as unsigned. Only the number, verdicts
        // and iterations are given, and the reader has to accept an entry without the other
        // fields.
        document["tests"].push_back({{"number", test}, {"verdicts", {"clean"}}, {"iterations", runs}});
    }
    return document.dump();
}

// Two saved runs, the second twice as fast everywhere (so latency, twice the
// time, is worse), plus a changed copy of the first.
class CompareSaved : public testing::Test {
protected:
    void SetUp() override {
        Baseline first = ScaledRecord(1.0);
        Baseline second = ScaledRecord(2.0);
        // The angle brackets let later tests see that the name reaches the table and the JSON as
        // it is, not escaped.
        second.mProcessor = "Cortex-A72 <fast>";
        SaveRecord(first, dir.File("a.ox"));
        SaveRecord(second, dir.File("b.ox"));
    }
    Comparison Load(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const std::string& name : names) paths.push_back(dir.File(name));
        std::vector<ComparedFile> files;
        std::string error;
        // ASSERT would return without a value, which does not compile in a function that returns a
        // Comparison. Warnings go to the fixture's member, so a test that loads repeatedly and
        // counts them has to clear it in between.
        EXPECT_TRUE(LoadComparedFiles(paths, files, error, warnings)) << error;
        return CompareFiles(files);
    }
    void WriteSidecar(const std::string& name, const std::string& json) {
        // The evidence has the full name of its results file plus .json: a.ox goes with a.ox.json,
        // not a.json.
        WriteFileText(dir.File(name) + ".json", json);
    }
    // The record saved with the figures its runs make, and an unsigned
    // evidence file of those runs beside it.
    void SaveWithRuns(const std::string& name, const Baseline& record, const RunsOfTests& runs) {
        // The figures must be those of the runs before the record is saved. Evidence whose runs do
        // not average to the figures is left out on loading, and a test would then see an unknown
        // spread in place of the runs it set up.
        Baseline b = WithFiguresOfRuns(record, runs);
        SaveRecord(b, dir.File(name));
        WriteSidecar(name, SidecarWithRuns(runs));
    }

    ScratchDirectory dir;
    std::vector<std::string> warnings;
};

TEST_F(CompareSaved, EighteenRowsWithRatiosAndGroupMeans) {
    Comparison comparison = Load({"a.ox", "b.ox"});
    // Sixteen tests and one Tresk score for each of two groups make 18 rows. A group's score
    // stands before its tests, so a processor test is at 1 + its number and a memory test, behind
    // both scores, at 2 + its number. The tests below index the rows by that.
    ASSERT_EQ(comparison.rows.size(), 18u);
    EXPECT_EQ(comparison.rows[0].label, "CPU Tresk");
    EXPECT_EQ(comparison.rows[10].label, "Memory Tresk");
    for (const ComparisonRow& row : comparison.rows) {
        EXPECT_DOUBLE_EQ(row.ratios[0], 1.0) << row.label;
        double expected = row.test == MEMORY_TEST_LATENCY ? 0.5 : 2.0;
        EXPECT_DOUBLE_EQ(row.ratios[1], expected) << row.label;
        // Score rows have no test number, hence the guard before the catalog is indexed. The
        // expected value restates the helper's record: test 3 holds 1000 + 10 * 3 = 1030, doubled
        // to 2060 in #2, then divided down to the unit shown.
        if (row.test >= 0) {
            EXPECT_DOUBLE_EQ(row.figures[1], 2 * (1000 + 10 * row.test) / TEST_CATALOG[row.test].displayDivisor);
        }
    }
    EXPECT_DOUBLE_EQ(comparison.geometricMeans[CPU_TEST_GROUP][1], 2.0);
    // Six ratios of 2 and one of 0.5 multiply to 2^6 / 2 = 2^5, and the seventh root of that is
    // 2^(5/7), about 1.64.
    EXPECT_DOUBLE_EQ(comparison.geometricMeans[MEMORY_TEST_GROUP][1], std::pow(2.0, 5.0 / 7.0));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(CompareSaved, PipedTableIsPlainTextWithStatusAndMarks) {
    std::string changed = ReadFileText(dir.File("a.ox"));
    // Changes only the figure's first digit, so 1120 becomes 3120, and leaves the stored checksum
    // alone. The file still loads and its altered figure is still compared, with the mismatch
    // shown beside it.
    changed.replace(changed.find("ME_WRITE: 1"), 11, "ME_WRITE: 3");
    WriteFileText(dir.File("changed.ox"), changed);
    // The evidence mixes known verdicts with things the reader must pass over: a verdict that has
    // no mark, and test number 99, past the catalog. Sorting is therefore expected to show R,
    // followed only by the U of unsigned evidence.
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
    // Figure, marks, ratio for #2 (no runs in the evidence: spread unknown;
    // the evidence unsigned: U wherever it is used); figure, ratio for #3.
    EXPECT_NE(line("  Integer Math").find("2000 ~TU 2.00 [?]"), std::string::npos) << line("  Integer Math");
    EXPECT_NE(line("  Sorting").find("RU "), std::string::npos) << line("  Sorting");
    // The evidence has no entry for this test, so there is no mark, not even U. The marks column
    // keeps its width of three: a blank, three empty places and another blank make the five spaces
    // between 2020 and 2.00.
    EXPECT_NE(line("  Floating Point Math").find("2020     2.00 [?]"), std::string::npos)
        << line("  Floating Point Math");
    EXPECT_NE(table.find("#2 verified, evidence unsigned"), std::string::npos) << table;
    EXPECT_EQ(line("  Memory Latency").find('~'), std::string::npos);
    EXPECT_NE(line("  Memory Latency").find("0.50"), std::string::npos) << line("  Memory Latency");
    EXPECT_NE(line("  Memory Write").find("3120"), std::string::npos) << line("  Memory Write");
    EXPECT_NE(line("  CPU tests").find("2.00"), std::string::npos);
    EXPECT_NE(table.find("Marks from the evidence files: ~ noisy T throttled R reduced"), std::string::npos);
    EXPECT_NE(table.find("changed.ox  (checksum MISMATCH"), std::string::npos);
}

size_t CodePoints(const std::string& line) {
    size_t count = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per
    // character. A block sign takes three bytes but one column, so size() would make a line with
    // bars look wider than it is shown.
    for (unsigned char c : line) count += (c & 0xC0) != 0x80;
    return count;
}

TEST_F(CompareSaved, TerminalTableHasBarsFittedToTheWidth) {
    // The first file is given again as the third, so the last column has the ratio 1.00
    // throughout: a known text to search for, with bars that should begin in one column.
    Comparison comparison = Load({"a.ox", "b.ox", "a.ox"});
    for (int width : {160, 200, 260}) {
        TableStyle style;
        style.bars = true;
        style.width = width;
        std::string table = ComparisonTable(comparison, style);
        EXPECT_NE(table.find("█"), std::string::npos) << width;
        std::istringstream lines(table);
        // Gathers the column in which the last file's bar begins on each line. Being a set, it
        // ends with exactly one element when the lines are aligned, however many were looked at.
        std::set<size_t> lastRatioColumns;
        for (std::string text; std::getline(lines, text);) {
            if (text.find("█") == std::string::npos) continue;
            EXPECT_LE(CodePoints(text), static_cast<size_t>(width)) << text;
            // The columns stay aligned whatever length the bars before have:
            // the last file's bars (of 1.00) start in one column.
            size_t lastRatio = text.rfind("1.00 ");
            if (lastRatio == std::string::npos) continue;
            size_t lastBar = text.find("█", lastRatio);
            // The position is counted in characters, because the bars before it differ in length
            // and their signs take three bytes each: on aligned lines the byte offsets would still
            // differ.
            if (lastBar != std::string::npos) lastRatioColumns.insert(CodePoints(text.substr(0, lastBar)));
        }
        EXPECT_EQ(lastRatioColumns.size(), 1u) << table;
    }
    TableStyle narrow;
    narrow.bars = true;
    narrow.width = 120;
    // At 120 columns with three files the table comes without bars although the style asks for
    // them, so the flag is a wish that the width can overrule.
    EXPECT_EQ(ComparisonTable(comparison, narrow).find("█"), std::string::npos);
    EXPECT_EQ(BarText(0), "");
    // The length is in eighths of a character: 11 makes one full block (8) and a three-eighths
    // block (3).
    EXPECT_EQ(BarText(8 + 3), "█▍");
}

TEST_F(CompareSaved, JsonCarriesFilesRowsAndMeans) {
    WriteSidecar("a.ox", R"({"schema_version": 1, "tests": [{"number": 5, "verdicts": ["noisy"]}]})");
    std::string changed = ReadFileText(dir.File("b.ox"));
    // .nan is YAML's spelling of NaN. The text replaced ends in the figure's first digit, so the
    // digits after it land on an invented key X in the next line, which keeps the document well
    // formed. The edit also breaks the checksum, hence the mismatch expected for this file.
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
    // JSON has no NaN, so a figure that is not a number, and the ratio made from it, are written
    // as null.
    EXPECT_TRUE(prime["figures"][1].is_null());
    EXPECT_TRUE(prime["ratios"][1].is_null());
    const nlohmann::json& latency = json["rows"][2 + MEMORY_TEST_LATENCY];
    EXPECT_EQ(latency["lower_is_better"], true);
    EXPECT_DOUBLE_EQ(latency["ratios"][1].get<double>(), 0.5);
    // a.ox has evidence for this test and b.ox has none, so the verdicts are a list for the one
    // and null for the other.
    EXPECT_EQ(json["rows"][1 + CPU_TEST_COMPRESSION]["verdicts"][0], nlohmann::json({"noisy"}));
    EXPECT_TRUE(json["rows"][1 + CPU_TEST_COMPRESSION]["verdicts"][1].is_null());
    // The eight processor tests that remain have a ratio of 2 each, so their mean is still 2; a
    // NaN carried into it would have spoiled the whole mean.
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
    // Each reason is matched in part, with its position where it has one. The text cut short has
    // 20 characters and its end is reported at column 21, one past the last. The later cases put a
    // directory, a FIFO or a link under the evidence's own name, so the reader has to find out
    // what the name stands for before it reads.
    const Case cases[] = {
        {"not JSON", [&] { WriteFileText(sidecar, "{not json"); }, "is not JSON: invalid literal at line 1, column 2"},
        // Numbers JSON cannot hold are a fault where they stand, not a document of another shape.
        {"NaN",
         [&] {
             // Columns count from 1 on each line. On the second line the blank, the "tests" key,
             // the number and the opening of the iterations take 40 characters, so NaN begins at
             // column 41.
             WriteFileText(sidecar, "{\"schema_version\": 1,\n \"tests\": [{\"number\": 0, \"iterations\": [NaN]}]}");
         },
         "is not JSON: NaN at line 2, column 41 is not a number JSON can hold"},
        {"Infinity", [&] { WriteFileText(sidecar, R"({"schema_version": 1, "cpu_tresk": -Infinity})"); },
         "is not JSON: -Infinity at line 1, column 36 is not a number JSON can hold"},
        {"cut short", [&] { WriteFileText(sidecar, R"({"schema_version": 1)"); },
         "is not JSON: unexpected end of input; expected '}' at line 1, column 21"},
        {"another schema", [&] { WriteFileText(sidecar, R"({"schema_version": 2, "tests": []})"); },
         "has no schema_version 1"},
        {"an array", [&] { WriteFileText(sidecar, "[1, 2]"); }, "is not a JSON object"},
        {"a directory", [&] { fs::create_directory(sidecar); }, "Is a directory"},
        {"a FIFO, which would block", [&] { ASSERT_EQ(mkfifo(sidecar.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to a device", [&] { fs::create_symlink("/dev/null", sidecar); }, "not a regular file"},
        // Only nothing at all by that name means no evidence.
        {"a link to nothing", [&] { fs::create_symlink(dir.File("gone"), sidecar); },
         "a link to a file that does not exist"},
        {"a link to itself", [&] { fs::create_symlink(sidecar, sidecar); }, "Too many levels of symbolic links"},
        {"larger than any evidence file",
         [&] {
             WriteFileText(sidecar, R"({"schema_version": 1, "tests": []})");
             // Stretches valid evidence to one byte over the limit, 16 * 1024 * 1024 + 1 =
             // 16777217 bytes. The zero bytes added would make it bad JSON as well, so the reason
             // expected shows that the size is judged before the content.
             fs::resize_file(sidecar, 16 * 1024 * 1024 + 1);
         },
         "larger than 16 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before left something under this name, and making a directory, FIFO or link
        // fails when the name is taken. remove_all handles each of these kinds, deletes a link and
        // not its target, and accepts a missing name.
        fs::remove_all(sidecar);
        c.make();
        warnings.clear();
        Comparison comparison = Load({"a.ox", "b.ox"});
        EXPECT_EQ(comparison.rows.size(), 18u);
        EXPECT_FALSE(comparison.files[1].evidence.present);
        ASSERT_EQ(warnings.size(), 1u);
        // rfind from position 0 can match only at the start, so this asserts a prefix. The path is
        // checked too, because with several files the reason alone would not tell whose evidence
        // was left out.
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
    // Kinds follow the class and not the processor number: the second entry is the slower class 2
    // although it sits on cpu0.
    EXPECT_EQ(evidence.perKind[1].cpus, "0");
    EXPECT_DOUBLE_EQ(evidence.perKind[1].figures[CPU_TEST_INTEGER], 500);

    // One flag per file, set where a test ran on other kinds than in #1, so the reference's own
    // flag is false. The integer test was mixed over both classes in each file, which counts as
    // the same placement.
    EXPECT_EQ(comparison.rows[1 + CPU_TEST_SINGLE_THREAD].placedElsewhere, (std::vector<bool>{false, true}));
    EXPECT_EQ(comparison.rows[1 + CPU_TEST_INTEGER].placedElsewhere, (std::vector<bool>{false, false}));
    ASSERT_EQ(comparison.kindRows.size(), 2u);
    // Kinds count from 1 and the vector from 0, so element 1 is kind 2.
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
    // A description longer than its column is cut and ended with three dots; the line beginning
    // "#2 processors" gives it in full.
    EXPECT_NE(table.find("1× AMD EPYC (class ...  1× AMD EPYC (class ..."), std::string::npos) << table;
    // The search for kind 2 starts from this position, because Integer Math also stands in the
    // main table and only a match after the heading tells that the rows by kind are there.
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
    // Kind 1 made 1000 in #1 and 2000 in #2, the same doubling that kind 2 shows above, starting
    // from its 500.
    EXPECT_EQ(json["kind_rows"][0]["figures"], nlohmann::json({1000, 2000}));

    // Without runs by kind in every file, no rows by kind.
    Baseline third = ScaledRecord(3.0);
    SaveRecord(third, dir.File("c.ox"));
    EXPECT_TRUE(Load({"a.ox", "b.ox", "c.ox"}).kindRows.empty());
}

// Five runs a test in both files (one test with a single run in #2): the
// integer test 20% faster in #2 with runs far apart, the floating-point test
// the same within the noise, latency shorter in #2 (better), every memory
// test 10% better without overlap.
class RunsAgainstRuns : public CompareSaved {
protected:
    void SetUp() override {
        CompareSaved::SetUp();
        // Each list adds up to 5.000 and so averages 1, which leaves the chosen factor as the only
        // difference between the files' means. The values of both lie between 0.996 and 1.004:
        // with a factor of 1 the runs overlap, while with 1.1 the lowest run of #2, 1.0967, is
        // well above the highest of #1, 1.004.
        const std::vector<double> spread = {0.998, 1.004, 1.0, 0.996, 1.002};
        const std::vector<double> other = {1.001, 0.997, 1.003, 0.999, 1.0};
        RunsOfTests first, second;
        for (int test = 0; test < NUM_TESTS; test++) {
            double figure = (1000 + 10 * test) / TEST_CATALOG[test].displayDivisor;
            first.push_back({test, RunsAround(figure, spread)});
            // Latency is a time, so dividing it by 1.25 gives a ratio of 1.25 in favour of #2. Its
            // case has to stand before that of the memory group, which contains it and would give
            // it 1.1.
            double factor = test == CPU_TEST_INTEGER                        ? 1.2
                            : test == MEMORY_TEST_LATENCY                   ? 1 / 1.25
                            : TEST_GROUPS[MEMORY_TEST_GROUP].Contains(test) ? 1.1
                                                                            : 1.0;
            // A single run shows no spread, so this one test stays unknown in #2 and takes the
            // interval of the whole processor group with it; the tests below count on both.
            if (test == CPU_TEST_PRIME) {
                second.push_back({test, {figure * 2}});
            } else {
                second.push_back({test, RunsAround(figure * factor, other)});
            }
        }
        SaveWithRuns("a.ox", ScaledRecord(1.0), first);
        SaveWithRuns("b.ox", ScaledRecord(2.0), second);
    }

    std::string Line(const std::string& table, const std::string& label) {
        size_t at = table.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        return table.substr(at, table.find('\n', at) - at);
    }
};

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // The search goes on one byte after the start of the last match, not after its end, so matches
    // that overlap would be counted too; the texts counted in these tests cannot overlap
    // themselves.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

TEST_F(RunsAgainstRuns, ShiftedRunsAreSignificantOverlappingOnesWithinTheNoise) {
    Comparison comparison = Load({"a.ox", "b.ox"});
    ASSERT_TRUE(comparison.spreadShown);
    const ComparisonRow& integer = comparison.rows[1 + CPU_TEST_INTEGER];
    ASSERT_EQ(integer.noise.size(), 2u);
    // The noise has an entry for the reference as well: it is compared with nothing but still
    // tells its number of runs.
    EXPECT_EQ(integer.noise[0].runs, 5u);
    const RunsComparison& shifted = integer.noise[1];
    EXPECT_EQ(shifted.runs, 5u);
    EXPECT_EQ(shifted.spread, RatioNoise::Significant);
    EXPECT_NEAR(shifted.samples.shift.ratio, 1.2, 0.01);
    EXPECT_GT(shifted.samples.shift.low, 1.15);
    EXPECT_LT(shifted.samples.shift.high, 1.25);
    EXPECT_NEAR(shifted.samples.test.p, SmallestExactP(5, 5), 1e-12);  // no run of #2 below one of #1
    // U counts the pairs in which the run of #2 is the better one, at most 5 * 5 = 25. That is
    // reached here, as the lowest run of #2 (1.2 * 0.997 = 1.196) is above the highest of #1
    // (1.004). Such full separation has the smallest exact p, 2 / 252 or about 0.008.
    EXPECT_DOUBLE_EQ(shifted.samples.test.u, 25);
    // Where the spread is known, the ratio shown is the estimate from the runs, not the quotient
    // of the two figures.
    EXPECT_DOUBLE_EQ(ShownRatio(integer, 1), shifted.samples.shift.ratio);

    const RunsComparison& same = comparison.rows[1 + CPU_TEST_FLOAT].noise[1];
    EXPECT_EQ(same.spread, RatioNoise::WithinNoise);
    EXPECT_GE(same.samples.test.p, SIGNIFICANCE_LEVEL);
    // An interval that spans 1 leaves open which file is faster, in agreement with a p that does
    // not fall below the significance level.
    EXPECT_LT(same.samples.shift.low, 1);
    EXPECT_GT(same.samples.shift.high, 1);

    // Lower is better: the shorter latency of #2 is a ratio above 1.
    const RunsComparison& latency = comparison.rows[2 + MEMORY_TEST_LATENCY].noise[1];
    EXPECT_EQ(latency.spread, RatioNoise::Significant);
    EXPECT_NEAR(latency.samples.shift.ratio, 1.25, 0.01);
    // U is 25 although the times of #2 are the lower ones: the comparison is turned round where
    // lower is better, so U and the ratio point the same way.
    EXPECT_DOUBLE_EQ(latency.samples.test.u, 25);

    EXPECT_EQ(comparison.rows[1 + CPU_TEST_PRIME].noise[1].spread, RatioNoise::Unknown);
    EXPECT_EQ(comparison.rows[1 + CPU_TEST_PRIME].noise[1].runs, 1u);

    // A group with a test of unknown spread has no interval; one without
    // has the tests' intervals carried into its mean.
    EXPECT_EQ(comparison.groupEstimates[CPU_TEST_GROUP][1].spread, RatioNoise::Unknown);
    const GroupEstimate& memory = comparison.groupEstimates[MEMORY_TEST_GROUP][1];
    ASSERT_EQ(memory.spread, RatioNoise::Significant);
    // Six tests at 1.1 and latency at 1.25 multiply to about 2.214, whose seventh root is about
    // 1.120. The bounds are not computed here; they only have to lie on either side of the mean,
    // the low one clear of 1.
    EXPECT_NEAR(memory.mean.ratio, std::pow(1.1 * 1.1 * 1.1 * 1.1 * 1.1 * 1.1 * 1.25, 1.0 / 7), 0.01);
    EXPECT_GT(memory.mean.low, 1.05);
    EXPECT_LT(memory.mean.low, memory.mean.ratio);
    EXPECT_GT(memory.mean.high, memory.mean.ratio);
}

TEST_F(RunsAgainstRuns, TableShowsIntervalsNoiseAndUnknownSpreadWithOneNote) {
    Comparison comparison = Load({"a.ox", "b.ox"});
    std::string table = ComparisonTable(comparison, TableStyle());
    // Plain text but for the mark of a ratio within the noise: no bars.
    std::string plain = table;
    // The mark takes three bytes in UTF-8, hence the 3. Each pass removes one and searches again
    // from the start until none is left, so the loop below can demand ASCII of the rest.
    for (size_t at; (at = plain.find(WITHIN_NOISE_MARK)) != std::string::npos;) plain.erase(at, 3);
    for (unsigned char c : plain) ASSERT_LT(c, 0x80) << "not plain text:\n" << table;
    const RunsComparison& shifted = comparison.rows[1 + CPU_TEST_INTEGER].noise[1];
    std::string interval = EstimateText(shifted.samples.shift);
    EXPECT_NE(Line(table, "  Integer Math").find(" " + interval), std::string::npos) << Line(table, "  Integer Math");
    // A ratio with two decimals has four characters and a blank follows, which puts the bracket at
    // index 5; a third decimal would move it.
    EXPECT_EQ(interval.find('['), 5u) << interval;
    // Within the noise: the mark instead of the figure's ratio.
    std::string same = Line(table, "  Floating Point Math");
    EXPECT_NE(same.find("≈"), std::string::npos) << same;
    EXPECT_EQ(same.find("2.00"), std::string::npos) << same;
    EXPECT_NE(Line(table, "  Prime Numbers").find("2.00 [?]"), std::string::npos) << Line(table, "  Prime Numbers");
    EXPECT_NE(Line(table, "  Memory Latency").find("1.25 ["), std::string::npos) << Line(table, "  Memory Latency");
    EXPECT_NE(Line(table, "  CPU tests").find("[?]"), std::string::npos) << Line(table, "  CPU tests");
    const GroupEstimate& memory = comparison.groupEstimates[MEMORY_TEST_GROUP][1];
    // Its interval too narrow for two decimals: as many as tell the bounds apart.
    EXPECT_EQ(EstimateText(memory.mean).size(), std::string("1.121 [1.119-1.124]").size());
    // The sample above serves for its length alone, 19 characters with three decimals in each
    // number; the table's line has to carry the actual estimate.
    EXPECT_NE(Line(table, "  Memory tests").find(" " + EstimateText(memory.mean)), std::string::npos)
        << Line(table, "  Memory tests");
    EXPECT_NE(table.find("Hodges-Lehmann ratio of the runs with its exact 95% interval"), std::string::npos);
    // One note, after the table, from the exact test's limits.
    EXPECT_EQ(Occurrences(table, "[?] spread unknown"), 1u) << table;
    EXPECT_EQ(Occurrences(table, "run with -i 5 or more."), 1u) << table;
    // The numbers come from counting orders: n runs against n can fall in C(2n, n) ways, and the
    // two extreme ones give p = 2/20 = 0.1 for 3, 2/70 = 0.029 for 4 and 2/252 = 0.008 for 5. With
    // two pairs out of order, 5 against 5 still has 8/252 = 0.032; with three it is 14/252 =
    // 0.056, past the limit.
    EXPECT_NE(table.find("With 3 runs against 3 no difference can reach p < 0.05 in an exact U test (its smallest p "
                         "is 0.1); 4 against 4 reach it only when the runs do not overlap at all (0.029), 5 against 5 "
                         "also with 2 pairs out of order: run with -i 5 or more.\n"),
              std::string::npos)
        << table;

    // On a terminal, the mark is the sign itself.
    TableStyle terminal;
    terminal.bars = true;
    terminal.width = 200;
    std::string shown = ComparisonTable(comparison, terminal);
    EXPECT_NE(Line(shown, "  Floating Point Math").find("≈"), std::string::npos)
        << Line(shown, "  Floating Point Math");
    EXPECT_NE(shown.find("≈ within the noise"), std::string::npos);
}

TEST_F(RunsAgainstRuns, JsonGivesEachEstimateOrSaysTheSpreadIsUnknown) {
    nlohmann::json json = ComparisonJson(Load({"a.ox", "b.ox"}));
    const nlohmann::json& integer = json["rows"][1 + CPU_TEST_INTEGER];
    EXPECT_EQ(integer["runs"], nlohmann::json({5, 5}));
    ASSERT_EQ(integer["estimates"].size(), 2u);
    // The reference has no estimate against itself; null holds its place, so the index still
    // matches the file.
    EXPECT_TRUE(integer["estimates"][0].is_null());
    const nlohmann::json& shifted = integer["estimates"][1];
    EXPECT_EQ(shifted["spread_unknown"], false);
    EXPECT_EQ(shifted["significant"], true);
    EXPECT_NEAR(shifted["ratio"].get<double>(), 1.2, 0.01);
    EXPECT_LT(shifted["low"].get<double>(), shifted["ratio"].get<double>());
    EXPECT_GT(shifted["high"].get<double>(), shifted["ratio"].get<double>());
    EXPECT_NEAR(shifted["p"].get<double>(), 2.0 / 252, 1e-12);
    EXPECT_EQ(shifted["u"], 25);
    EXPECT_EQ(shifted["exact"], true);
    // The figures' own ratio stays as it was, apart from the runs' estimate.
    Comparison comparison = Load({"a.ox", "b.ox"});
    const ComparisonRow& row = comparison.rows[1 + CPU_TEST_INTEGER];
    // This ratio is the quotient of the two files' figures, while the estimate is drawn from the
    // single runs of both. They lie close together but need not be equal, so the document gives
    // both.
    EXPECT_DOUBLE_EQ(integer["ratios"][1].get<double>(), row.figures[1] / row.figures[0]);
    EXPECT_NE(integer["ratios"][1].get<double>(), shifted["ratio"].get<double>());

    const nlohmann::json& same = json["rows"][1 + CPU_TEST_FLOAT]["estimates"][1];
    EXPECT_EQ(same["significant"], false);
    EXPECT_GE(same["p"].get<double>(), 0.05);

    const nlohmann::json& prime = json["rows"][1 + CPU_TEST_PRIME];
    EXPECT_EQ(prime["runs"], nlohmann::json({5, 1}));
    EXPECT_EQ(prime["estimates"][1]["spread_unknown"], true);
    // An unknown spread keeps these keys in the object with null values, so a reader can ask for
    // them without testing spread_unknown first.
    for (const char* key : {"significant", "ratio", "low", "high", "p", "u"})
        EXPECT_TRUE(prime["estimates"][1][key].is_null()) << key;

    EXPECT_TRUE(json["group_estimates"]["cpu"][0].is_null());
    EXPECT_EQ(json["group_estimates"]["cpu"][1]["spread_unknown"], true);
    const nlohmann::json& memory = json["group_estimates"]["memory"][1];
    EXPECT_EQ(memory["significant"], true);
    EXPECT_GT(memory["low"].get<double>(), 1.0);
    EXPECT_FALSE(json["rows"][0].contains("estimates"));  // a Tresk score has no runs
    EXPECT_EQ(json["spread"]["confidence"], 0.95);
    EXPECT_EQ(json["spread"]["fewest_runs"], 3);
}

// A run of one iteration (-i 1) tells nothing of its spread: every ratio
// says so, and the note on what would tell comes once.
TEST_F(CompareSaved, OneRunLeavesTheSpreadUnknownAndSaysSoOnce) {
    RunsOfTests first, second;
    for (int test = 0; test < NUM_TESTS; test++) {
        // One value per test is enough for the evidence to agree with its results file, yet it is
        // below the three runs a spread needs. The evidence is thus in use and the spread unknown
        // all the same.
        first.push_back({test, {1000.0 + test}});
        second.push_back({test, {2000.0 + test}});
    }
    SaveWithRuns("a.ox", ScaledRecord(1.0), first);
    SaveWithRuns("b.ox", ScaledRecord(2.0), second);
    Comparison comparison = Load({"a.ox", "b.ox"});
    std::string table = ComparisonTable(comparison, TableStyle());
    for (const ComparisonRow& row : comparison.rows) {
        if (row.test >= 0) {
            EXPECT_EQ(row.noise[1].spread, RatioNoise::Unknown) << row.label;
        }
    }
    // The leading blank keeps the [?] that opens the note out of the count. The Tresk rows add
    // nothing to it, having no runs.
    EXPECT_EQ(Occurrences(table, " [?]"), 16u + 2u) << table;  // every test and both means
    EXPECT_EQ(Occurrences(table, "[?] spread unknown: a file without evidence, or with fewer than 3 runs"), 1u);
    EXPECT_EQ(Occurrences(table, "run with -i 5 or more."), 1u);
    EXPECT_EQ(table.find("Hodges-Lehmann"), std::string::npos);  // no ratio has an interval

    nlohmann::json json = ComparisonJson(comparison);
    for (size_t row = 0; row < json["rows"].size(); row++) {
        // Score rows have no estimates key at all, so it is asked for before it is read.
        if (json["rows"][row].contains("estimates")) {
            EXPECT_EQ(json["rows"][row]["estimates"][1]["spread_unknown"], true) << row;
        }
    }
}

// Three runs against three: known, yet never significant; the note says
// why, without the mark of an unknown spread.
TEST_F(CompareSaved, ThreeRunsAgainstThreeCannotTellAndTheNoteSaysWhy) {
    RunsOfTests first, second;
    for (int test = 0; test < NUM_TESTS; test++) {
        first.push_back({test, {100, 101, 102}});
        second.push_back({test, {200, 201, 202}});
    }
    SaveWithRuns("a.ox", ScaledRecord(1.0), first);
    SaveWithRuns("b.ox", ScaledRecord(2.0), second);
    Comparison comparison = Load({"a.ox", "b.ox"});
    // The runs are fully apart and the ratio is near 2, yet the smallest p of 3 against 3 is 2/20
    // = 0.1, so this stays within the noise. It is not unknown, because three runs are the fewest
    // for which a comparison is made.
    EXPECT_EQ(comparison.rows[1].noise[1].spread, RatioNoise::WithinNoise);
    std::string table = ComparisonTable(comparison, TableStyle());
    EXPECT_EQ(table.find("[?]"), std::string::npos) << table;
    EXPECT_EQ(Occurrences(table, "\nWith 3 runs against 3 no difference can reach p < 0.05"), 1u) << table;
    // Its interval is the whole range: unbounded on both sides, both null.
    const nlohmann::json estimate = ComparisonJson(comparison)["rows"][1]["estimates"][1];
    // Null bounds alone do not mean that the spread is unknown: this flag is what tells an
    // interval without limits from a test with too few runs.
    EXPECT_EQ(estimate["spread_unknown"], false);
    EXPECT_TRUE(estimate["low"].is_null()) << estimate;
    EXPECT_TRUE(estimate["high"].is_null()) << estimate;
}

// More runs of a test than a run makes: the spread is unknown and the note
// and the JSON say why, not a bare [?].
TEST_F(CompareSaved, MoreRunsThanARunMakesSaySo) {
    std::vector<double> many;
    // The loop includes MAX_TEST_ITERATIONS itself and so makes one run too many, 101 for the
    // limit of 100 named in the texts below. The remainder by 7 varies the runs between 1000 and
    // 1006, so their number, not a lack of variation, is what makes the spread unknown.
    for (int run = 0; run <= MAX_TEST_ITERATIONS; run++) many.push_back(1000 + run % 7);
    SaveWithRuns("a.ox", ScaledRecord(1.0), {{CPU_TEST_INTEGER, {990, 1000, 1010}}});
    SaveWithRuns("b.ox", ScaledRecord(2.0), {{CPU_TEST_INTEGER, many}});
    Comparison comparison = Load({"a.ox", "b.ox"});
    const RunsComparison& integer = comparison.rows[1 + CPU_TEST_INTEGER].noise[1];
    EXPECT_EQ(integer.spread, RatioNoise::Unknown);
    EXPECT_EQ(integer.unknown, SpreadUnknown::ManyRuns);
    std::string table = ComparisonTable(comparison, TableStyle());
    EXPECT_NE(table.find("[?] spread unknown: a file without evidence, or with fewer than 3 runs of the test; or a "
                         "file with more than 100 runs of the test, more than a run of the program makes."),
              std::string::npos)
        << table;
    nlohmann::json json = ComparisonJson(comparison);
    EXPECT_EQ(json["rows"][1 + CPU_TEST_INTEGER]["estimates"][1]["spread_unknown_reason"], "more than 100 runs");
    // Neither file has runs of the floating-point test, so it gets the other reason: the cause is
    // told for each test, not once for the file.
    EXPECT_EQ(json["rows"][1 + CPU_TEST_FLOAT]["estimates"][1]["spread_unknown_reason"], "fewer than 3 runs");
}

// The results file is the signed truth; its evidence only explains it.
// Runs whose mean (over the runs that delivered) is not the file's figure
// leave the evidence out, signed or not; unsigned evidence that explains
// its file is used, and marked wherever it is.
TEST_F(CompareSaved, EvidenceIsUsedOnlyWhereItsRunsMakeTheFigures) {
    const double figure = 2000;  // b.ox's integer figure, shown as it is
    struct Case {
        const char* what;
        bool signedFile;           // signed with this build's salt, as a run writes it
        std::vector<double> runs;  // of the integer test
        const char* signature;     // "" when left out
        const char* reason;        // part of why it was left out
    };
    // A run of 0 delivered nothing and stays out of the mean: {0, 1995, 2005} averages 2000 over
    // two runs and agrees, where dividing by three would give 1333. {0, 0} leaves nothing to
    // average and is turned down. The factor 1 + 1e-8 makes 2000.00002, so even a difference of
    // one part in a hundred million counts as another figure.
    const Case cases[] = {
        {"signed, its run the figure", true, {figure}, "signed", ""},
        {"signed, its run far from it",
         true,
         {3 * figure},
         "",
         "the runs of Integer Math average 6000, the results file has 2000"},
        {"unsigned, runs averaging the figure", false, {1990, 2000, 2010}, "unsigned", ""},
        {"unsigned, a run that delivered nothing beside them", false, {0, 1995, 2005}, "unsigned", ""},
        {"unsigned, runs averaging another figure",
         false,
         {6000, 6001, 6002, 6003, 6004},
         "",
         "the runs of Integer Math average 6002, the results file has 2000"},
        {"unsigned, off in the ninth digit", false, {figure * (1 + 1e-8)}, "", "the results file has 2000"},
        {"unsigned, no run delivered",
         false,
         {0, 0},
         "",
         "no run of Integer Math delivered, but the results file has 2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Signed evidence goes through the program's own EvidenceDocument and WriteEvidenceFile,
        // unsigned evidence is plain JSON without a signature. A signature does not make up for
        // runs that disagree: the second case is signed and still left out.
        if (c.signedFile) {
            std::vector<RunEvidence> runs;
            for (double value : c.runs) {
                RunEvidence run;
                run.test = CPU_TEST_INTEGER;
                run.value = value;
                runs.push_back(run);
            }
            std::string error;
            ASSERT_TRUE(WriteEvidenceFile(dir.File("b.ox"), EvidenceDocument(ScaledRecord(2.0), runs, "b.ox"), error))
                << error;
        } else {
            WriteSidecar("b.ox", SidecarWithRuns({{CPU_TEST_INTEGER, c.runs}}));
        }
        warnings.clear();
        nlohmann::json json = ComparisonJson(Load({"a.ox", "b.ox"}));
        const nlohmann::json& file = json["files"][1];
        const nlohmann::json& integer = json["rows"][1 + CPU_TEST_INTEGER];
        // An empty signature in a case stands for evidence left out. The verdicts and marks must
        // then look as if there were none, while the JSON and exactly one warning still give the
        // reason.
        if (*c.signature != '\0') {
            EXPECT_EQ(file["evidence"], true);
            EXPECT_EQ(file["evidence_signature"], c.signature);
            EXPECT_TRUE(file["evidence_left_out"].is_null());
            EXPECT_EQ(integer["marks"][1], std::string(c.signature) == "unsigned" ? "U" : "");
            EXPECT_TRUE(warnings.empty());
        } else {
            EXPECT_EQ(file["evidence"], false);
            EXPECT_TRUE(file["evidence_signature"].is_null());
            EXPECT_NE(file["evidence_left_out"].get<std::string>().find(c.reason), std::string::npos)
                << file["evidence_left_out"];
            EXPECT_TRUE(integer["verdicts"][1].is_null());
            EXPECT_EQ(integer["marks"][1], "");
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.reason), std::string::npos) << warnings[0];
        }
    }
}

// Two names of one file, and files of two program versions: noted in the
// table and the JSON before anyone reads the ratios.
TEST_F(CompareSaved, TheSameFileTwiceAndAnotherVersionAreNoted) {
    // The link and the repeated name both lead to a.ox, so files have to be recognised by what a
    // name resolves to, not by its spelling.
    std::filesystem::create_symlink(dir.File("a.ox"), dir.File("link.ox"));
    Baseline old = ScaledRecord(1.0);
    old.mMajorVersion = 9;
    old.mMinorVersion = 2;
    SaveRecord(old, dir.File("old.ox"));
    Comparison comparison = Load({"a.ox", "b.ox", "link.ox", "a.ox", "old.ox"});
    // Each entry is the index of the first file that is the same, or -1. The fourth name points to
    // 0 like the third, although it would match the third as well.
    EXPECT_EQ(comparison.sameFileAs, (std::vector<int>{-1, -1, 0, 0, -1}));
    EXPECT_TRUE(comparison.versionsDiffer);
    const std::vector<std::string> notes = {
        "#3 is the same file as #1.", "#4 is the same file as #1.",
        "The files were written by different versions of the program (#1 10.1 build 1004, #2 10.1 build 1004, #3 "
        "10.1 build 1004, #4 10.1 build 1004, #5 9.2 build 1004): a test may have changed between them."};
    EXPECT_EQ(ComparisonNotes(comparison), notes);
    std::string table = ComparisonTable(comparison, TableStyle());
    for (const std::string& note : notes) EXPECT_NE(table.find("\nNote: " + note + "\n"), std::string::npos) << table;
    nlohmann::json json = ComparisonJson(comparison);
    EXPECT_EQ(json["notes"], nlohmann::json(notes));
    // The Comparison counts files from 0 and the output from 1, so the 0 above becomes 1 here, and
    // -1 becomes null.
    EXPECT_EQ(json["files"][2]["same_file_as"], 1);
    EXPECT_TRUE(json["files"][1]["same_file_as"].is_null());
    EXPECT_EQ(json["files"][4]["version"], "9.2 build 1004");

    Comparison plain = Load({"a.ox", "b.ox"});
    EXPECT_TRUE(ComparisonNotes(plain).empty());
    EXPECT_EQ(ComparisonTable(plain, TableStyle()).find("Note:"), std::string::npos);
}

// Files that never had evidence to look for (the results service's) show
// no spread at all: the table, the JSON and the pages stay as they were.
TEST_F(CompareSaved, FilesWithoutEvidenceSoughtShowNoSpread) {
    std::vector<ComparedFile> files = Load({"a.ox", "b.ox"}).files;
    // The files are loaded as usual and compared a second time with the flag cleared, since
    // CompareFiles is where it takes effect. With the flag set, evidence that is missing would
    // bring up [?]; cleared, the spread is not mentioned.
    for (ComparedFile& file : files) file.evidenceSought = false;
    Comparison comparison = CompareFiles(files);
    EXPECT_FALSE(comparison.spreadShown);
    std::string table = ComparisonTable(comparison, TableStyle());
    EXPECT_EQ(table.find("[?]"), std::string::npos);
    EXPECT_EQ(table.find("run with -i"), std::string::npos);
    EXPECT_NE(table.find("  CPU tests"), std::string::npos);
    nlohmann::json json = ComparisonJson(comparison);
    EXPECT_FALSE(json["rows"][1].contains("estimates"));
    EXPECT_FALSE(json.contains("group_estimates"));
}

TEST(EvidenceSidecar, ReadsTheFieldsThatArePresent) {
    ScratchDirectory dir;
    // An evidence file is read only beside its results file (unsigned: as
    // written before signing existed).
    Baseline record = WithFiguresOfRuns(ScaledRecord(1.0), {{CPU_TEST_PRIME, {10, 12, 11}}});
    // The figure comes from the runs 10, 12 and 11, so the file has their mean, 11, for the prime
    // test and the evidence below agrees with it. Otherwise it would be left out and none of its
    // fields could be checked.
    SaveRecord(record, dir.File("r.ox"));
    // The large numbers are chosen for what narrowing to 32 bits would make of them: 4294967296 is
    // 2^32 and, like its negative, would become 0, the integer test, while 18446744073709551615 is
    // 2^64 - 1 and would become -1. Entries that are no object or have no number are passed over,
    // as is the string among the iterations.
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
    // Marks come in a fixed order whatever the order of the verdicts, and a repeated verdict gives
    // one mark: reduced, noisy, noisy becomes ~R, and unverified, throttled becomes T?.
    EXPECT_EQ(VerdictMarks({"clean"}), "");
    EXPECT_EQ(VerdictMarks({"unverified", "throttled"}), "T?");
    EXPECT_EQ(VerdictMarks({"reduced", "noisy", "noisy"}), "~R");

    // Having no evidence file is a success with present false, not an error. The same object is
    // passed again after a full read, so the call has to reset what the first one set.
    ASSERT_TRUE(ReadEvidenceSidecar(dir.File("none.ox"), evidence, error));
    EXPECT_FALSE(evidence.present);
}

}  // namespace

namespace {

// Two files in memory: five runs of every test in each, the machine's own
// processor probe 20% slower for #2's runs. A test 15% slower in #2 is
// within that drift; one 40% slower is beyond it.
ComparedFile DriftFile(double processorMops, double integerFactor, double floatFactor, bool backToBack) {
    ComparedFile file;
    file.evidenceSought = true;
    file.evidence.present = true;
    file.evidence.signature = EvidenceSignature::Signed;
    // Only the processor probe gets a reading; the memory probe keeps its default, which the
    // comparison takes as no reading and not as a drift of zero.
    file.evidence.reference.processorMops = processorMops;
    file.evidence.reference.backToBack = backToBack;
    const std::vector<double> spread = {0.998, 1.004, 1.0, 0.996, 1.002};
    for (int test = 0; test < NUM_TESTS; test++) {
        double factor = test == CPU_TEST_INTEGER ? integerFactor : test == CPU_TEST_FLOAT ? floatFactor : 1.0;
        double figure = 1000 * factor;
        for (double s : spread) file.evidence.tests[test].iterations.push_back(figure * s);
        // The iterations are in the unit shown and the results in the unit stored, so the figure
        // is multiplied by the divisor here; without that the two would differ by that factor.
        file.results.testResults[test] = figure * TEST_CATALOG[test].displayDivisor;
    }
    return file;
}

TEST(CompareDrift, ADifferenceCountsOnlyBeyondTheMachinesOwnDrift) {
    Comparison comparison = CompareFiles({DriftFile(100, 1, 1, true), DriftFile(80, 0.85, 0.6, false)});
    ASSERT_EQ(comparison.drift.size(), 2u);
    ASSERT_TRUE(comparison.drift[1].processorRatio);
    EXPECT_DOUBLE_EQ(*comparison.drift[1].processorRatio, 0.8);
    EXPECT_FALSE(comparison.drift[1].memoryRatio) << "no memory probe readings";

    // The runs at 0.85 lie entirely below those of #1 (at most 0.853 against at least 0.996), so
    // by the runs alone this test would be significant. The drift of 80 / 100 = 0.8 is what puts
    // it within the noise, and withinDrift records that this was the cause.
    const RunsComparison& integer = comparison.rows[1 + CPU_TEST_INTEGER].noise[1];
    EXPECT_EQ(integer.spread, RatioNoise::WithinNoise);
    EXPECT_TRUE(integer.withinDrift);
    const RunsComparison& floating = comparison.rows[1 + CPU_TEST_FLOAT].noise[1];
    EXPECT_EQ(floating.spread, RatioNoise::Significant);
    EXPECT_FALSE(floating.withinDrift);

    std::vector<std::string> notes = ComparisonNotes(comparison);
    auto has = [&](const std::string& text) {
        return std::any_of(notes.begin(), notes.end(),
                           [&](const std::string& note) { return note.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("#2's processors measured 20% slower than #1's during its runs")) << notes.size();
    EXPECT_TRUE(has("#1 took each test's runs back to back (-i)"));

    nlohmann::json json = ComparisonJson(comparison);
    EXPECT_DOUBLE_EQ(json["files"][1]["drift"]["processor_percent"].get<double>(), -20.0);
    // Without memory readings the percentage is null; a 0 would claim that the memory had been
    // measured and had not drifted.
    EXPECT_TRUE(json["files"][1]["drift"]["memory_percent"].is_null());
    EXPECT_EQ(json["files"][0]["drift"]["back_to_back"], true);
    EXPECT_EQ(json["rows"][1 + CPU_TEST_INTEGER]["estimates"][1]["within_drift"], true);
}

}  // namespace
