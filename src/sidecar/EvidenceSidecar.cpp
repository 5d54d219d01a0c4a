/*
 * Reads the JSON evidence beside a results file, decides whether it may be used and holds its runs
 * against the stored figures. ReadEvidenceSidecar loads both files, then ParseEvidenceText checks
 * signature, syntax, schema version and binding in that order before it fills an EvidenceSidecar,
 * and RunsDisagreement compares run means with results last. Optional fields that are missing or
 * of another type cost their own part of the evidence, not the whole document.
 * VerifyResultsAndEvidence turns the same steps into printed lines and a status, and relies on the
 * signature that a mismatch leaves in the otherwise empty evidence.
 */
#include "sidecar/EvidenceSidecar.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/InputFile.h"
#include "common/TextCheck.h"
#include "results/Checksum.h"
#include "results/ResultsFile.h"
#include "results/TestCatalog.h"
#include "sidecar/EvidenceDocument.h"
#include "statistics/Descriptive.h"
#include "sidecar/EvidenceSignature.h"
#include "sidecar/SoakFile.h"

// A const object at namespace scope is private to its source file unless declared extern first, so
// both marks depend on the header's extern declarations being included above.
const VerdictMark PLACEMENT_MARK = {"placed on other kinds than #1", "P"};
const VerdictMark UNSIGNED_MARK = {"from an unsigned evidence file", "U"};

namespace {

// The refusal text in ParseEvidenceText spells the number 1 out, so a new schema version has to
// change both places.
const int SIDECAR_SCHEMA_VERSION = 1;
// A run of all tests a hundred times over, with a board's thermal zones,
// comes to a few MiB; a larger file is not an evidence file.
const size_t LARGEST_SIDECAR = 16 * 1024 * 1024;
// A machine has far fewer kinds than this; a file claiming more is not read further.
const size_t MOST_KINDS = 64;

using nlohmann::json;

// Integers and fractions both count as numbers here; null, a string or a missing key gives the
// fallback.
double NumberOr(const json& object, const char* key, double fallback) {
    auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : fallback;
}

// An object is enough to set hasSpread: a figure missing inside it reads as 0, so hasSpread does
// not promise that all four figures were in the file.
void ReadSpread(const json& spread, TestEvidence& test) {
    if (!spread.is_object()) return;
    test.hasSpread = true;
    test.spread.median = NumberOr(spread, "median", 0);
    test.spread.minimum = NumberOr(spread, "minimum", 0);
    test.spread.maximum = NumberOr(spread, "maximum", 0);
    test.spread.cvPercent = NumberOr(spread, "cv_percent", 0);
}

// Items that are not strings are dropped without a gap, so an index in the result need not be the
// index in the JSON array.
std::vector<std::string> Strings(const json& object, const char* key) {
    std::vector<std::string> strings;
    auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return strings;
    for (const json& item : *found) {
        if (item.is_string()) strings.push_back(item.get<std::string>());
    }
    return strings;
}

// A missing key, a value of another type and an empty string all come back as "", and callers
// cannot tell them apart.
std::string StringOr(const json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// The test number of an entry, or -1.
int TestNumber(const json& entry) {
    auto number = entry.find("number");
    if (number == entry.end() || !number->is_number_integer()) return -1;
    int test = number->get<int>();
    return test >= 0 && test < NUM_TESTS ? test : -1;
}

// Adds one section of the per-kind results. Sections past MOST_KINDS are ignored rather than
// refusing the file, and a section without usable tests is still added, with its figures left at
// 0.
void ReadKind(const json& section, EvidenceSidecar& evidence) {
    if (!section.is_object() || evidence.perKind.size() >= MOST_KINDS) return;
    KindResults kind;
    kind.kind = static_cast<int>(NumberOr(section, "kind", 0));
    kind.kindName = StringOr(section, "kind_name");
    kind.cpus = StringOr(section, "cpus");
    auto tests = section.find("tests");
    if (tests != section.end() && tests->is_array()) {
        for (const json& entry : *tests) {
            int test = entry.is_object() ? TestNumber(entry) : -1;
            // Only a number from 0 to NUM_TESTS - 1 may index the fixed arrays below. If two
            // entries carry the same number, the later one replaces the figure and verdicts of the
            // earlier.
            if (test < 0) continue;
            kind.figures[test] = NumberOr(entry, "value", 0);
            kind.verdicts[test] = Strings(entry, "verdicts");
        }
    }
    evidence.perKind.push_back(kind);
}

// Merges one entry of "tests" into the slot of its test number. A second entry with the same
// number appends its verdicts and iterations to those already there, but replaces the placement
// kinds.
void ReadTest(const json& entry, EvidenceSidecar& evidence) {
    if (!entry.is_object()) return;
    auto number = entry.find("number");
    if (number == entry.end() || !number->is_number_integer()) return;
    // Read wide: a number past int's range must not wrap onto a test.
    long long test = number->get<long long>();
    // The parser holds non-negative integers as unsigned, so a value beyond the range of long long
    // is judged here by its real size; negative numbers are turned away on the next line.
    if (number->is_number_unsigned() && number->get<unsigned long long>() >= NUM_TESTS) return;
    if (test < 0 || test >= NUM_TESTS) return;
    TestEvidence& into = evidence.tests[test];
    auto verdicts = entry.find("verdicts");
    if (verdicts != entry.end() && verdicts->is_array()) {
        for (const json& verdict : *verdicts) {
            if (verdict.is_string()) into.verdicts.push_back(verdict.get<std::string>());
        }
    }
    auto iterations = entry.find("iterations");
    if (iterations != entry.end() && iterations->is_array()) {
        for (const json& figure : *iterations) {
            // A null run is left out, not read as 0. The difference matters to RunsDisagreement,
            // where 0 means a run that delivered nothing.
            if (figure.is_number()) into.iterations.push_back(figure.get<double>());
        }
    }
    auto spread = entry.find("spread");
    if (spread != entry.end()) ReadSpread(*spread, into);
    into.placementKinds = Strings(entry, "placement_kinds");
}

// The values of the speed-check readings of `measure` in every run of the
// tests `wanted` picks.
void CollectReadings(const json& tests, bool (*wanted)(int), const char* measure, std::vector<double>& values) {
    for (const json& test : tests) {
        // Indexing a const JSON object with a key it lacks is undefined behaviour, so each
        // contains check has to come before the [] that depends on it.
        if (!test.is_object() || !test.contains("number") || !test["number"].is_number_integer()) continue;
        if (!wanted(test["number"].get<int>())) continue;
        const json* runs = test.contains("evidence") && test["evidence"].is_object() && test["evidence"].contains("runs")
                               ? &test["evidence"]["runs"]
                               : nullptr;
        if (runs == nullptr || !runs->is_array()) continue;
        for (const json& run : *runs) {
            if (!run.is_object() || !run.contains("speed_check") || !run["speed_check"].is_object()) continue;
            for (const char* when : {"before", "after"}) {
                // When the key is absent, value returns the empty array given as default, and the
                // inner loop then runs zero times. The const reference keeps that returned copy
                // alive for the rest of the loop body.
                const json& readings = run["speed_check"].value(when, json::array());
                if (!readings.is_array()) continue;
                for (const json& reading : readings) {
                    // A "measure" that is present but not a string makes value throw.
                    // ParseEvidenceText catches that around the whole of ReadReference, so one
                    // such reading costs the file its reference.
                    if (!reading.is_object() || reading.value("measure", "") != measure) continue;
                    auto value = reading.find("value");
                    if (value != reading.end() && value->is_number() && value->get<double>() > 0) {
                        values.push_back(value->get<double>());
                    }
                }
            }
        }
    }
}

// These two wrappers have exactly the function pointer type that CollectReadings takes for
// `wanted`.
bool IsProcessorTest(int test) { return IsCpuTest(test); }
bool IsMemoryTestNumber(int test) { return IsMemoryTest(test); }

MachineReference ReadReference(const json& document) {
    MachineReference reference;
    const json tests = document.value("tests", json::array());
    if (tests.is_array()) {
        std::vector<double> processor;
        CollectReadings(tests, IsProcessorTest, "processor_speed", processor);
        // The speeds listed under "machine" stand in only when the processor tests gave no usable
        // reading; the two sources are never mixed into one median.
        if (processor.empty() && document.contains("machine") && document["machine"].is_object()) {
            for (const json& cpu : document["machine"].value("processors", json::array())) {
                if (cpu.is_object() && cpu.contains("speed_mops") && cpu["speed_mops"].is_number()) {
                    processor.push_back(cpu["speed_mops"].get<double>());
                }
            }
        }
        reference.processorMops = Median(processor);
        std::vector<double> memory;
        CollectReadings(tests, IsMemoryTestNumber, "memory_read", memory);
        reference.memoryReadMBps = Median(memory);
    }
    const json settings = document.value("settings", json::object());
    if (settings.is_object()) {
        int iterations = settings.value("iterations", 1);
        int rounds = settings.value("rounds", 1);
        // With 5 iterations and no "rounds" field, rounds defaults to 1 and the runs count as back
        // to back. With 5 iterations in 5 rounds they do not, and neither does a single iteration.
        reference.backToBack = iterations > 1 && rounds <= 1;
    }
    return reference;
}

// Line and column (from 1) of the byte at `offset`.
std::string PositionText(const std::string& text, size_t offset) {
    // The iterator arithmetic below must not pass the end of the text, so a larger offset is taken
    // as the end.
    offset = std::min(offset, text.size());
    size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
    size_t lineStart = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    size_t column = lineStart == std::string::npos || offset == 0 ? offset + 1 : offset - lineStart;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Signs count as part of a word so that "-Infinity" stays whole. The cast is needed because
// isalpha is undefined for negative char values.
bool LiteralCharacter(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-' || c == '+'; }

// The words some writers put for the numbers JSON cannot hold.
const char* const NON_FINITE_WORDS[] = {"NaN", "-NaN", "Infinity", "-Infinity", "+Infinity", "inf", "-inf", "nan"};

// Why `text` is not JSON, where: the parser stopped at byte `stoppedAt`
// (counted from 1) for `what` ("invalid literal"), inside the word that
// begins where the position points. A number JSON cannot hold is named,
// since a writer that meant one will not see the fault otherwise.
std::string ParseFailure(const std::string& text, size_t stoppedAt, const std::string& what) {
    size_t at = stoppedAt == 0 ? 0 : std::min(stoppedAt - 1, text.size());
    size_t start = at;
    while (start > 0 && LiteralCharacter(text[start - 1])) start--;
    size_t end = at;
    while (end < text.size() && LiteralCharacter(text[end])) end++;
    std::string word = text.substr(start, end - start);
    for (const char* nonFinite : NON_FINITE_WORDS) {
        if (word == nonFinite) {
            return "is not JSON: " + word + " at " + PositionText(text, start) + " is not a number JSON can hold";
        }
    }
    return "is not JSON: " + what + " at " + PositionText(text, start);
}

// The parser's own words for the fault ("invalid literal", "unexpected end
// of input; expected '}'"), without the text it had read, which is the file's.
std::string ParserWords(const std::string& message) {
    // The parser's message reads like "... while parsing value - invalid literal; last read: 'N'".
    // What lies between the first " - " and "; last read" is kept, here "invalid literal".
    const std::string lead = " - ";
    size_t start = message.find(lead);
    if (start == std::string::npos) return "a syntax error";
    start += lead.size();
    size_t end = message.find("; last read", start);
    return message.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Whether anything at all is at `path`: a link to nothing is something.
bool NothingAt(const std::string& path) {
    struct stat info {};
    // lstat looks at the link itself, not at its target. Any failure other than ENOENT, such as a
    // directory that may not be searched, is not taken as proof that nothing is there.
    return lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

std::string FigureText(double figure) {
    char text[64];
    // Ten significant digits are about as fine as the tolerance of RUNS_AGREE_RELATIVE, so two
    // figures that disagree seldom print alike.
    std::snprintf(text, sizeof text, "%.10g", figure);
    return text;
}

}  // namespace

bool ReadEvidenceSidecar(const std::string& resultsPath, EvidenceSidecar& evidence, std::string& error) {
    // Cleared first, so that an early return, with success or failure, leaves nothing present from
    // an earlier call.
    evidence = EvidenceSidecar();
    std::string path = SidecarPath(resultsPath);
    std::string text;
    std::string reason;
    InputFileOutcome outcome = ReadInputFile(path, LARGEST_SIDECAR, text, reason);
    // Only nothing at all by that name means there is no evidence; a link
    // to nothing is evidence that cannot be read.
    if (outcome == InputFileOutcome::Missing && NothingAt(path)) return true;
    if (outcome == InputFileOutcome::Missing) reason = "a link to a file that does not exist";
    if (outcome != InputFileOutcome::Read) {
        error = "cannot read '" + path + "': " + reason;
        return false;
    }
    // A results file that cannot be read binds no signed evidence; an
    // unsigned one needs none.
    SignedResultsText results;
    std::string resultsError;
    bool resultsRead = ReadSignedResultsText(resultsPath, results, resultsError) == SignedTextOutcome::Read;
    // The salt is needed only until ParseEvidenceText has checked the signature; it is overwritten
    // straight after, so any new step that uses it must go before the fill.
    std::string salt = vgc23eu48cfjtzcb();
    bool read = ParseEvidenceText(std::move(text), salt, results.storedChecksum, evidence, reason);
    std::fill(salt.begin(), salt.end(), '\0');
    StoredResults figures;
    std::string notResults;
    // The runs are compared only when there are figures to compare with. A results file that
    // cannot be read or parsed does not by itself turn down evidence that ParseEvidenceText
    // accepted.
    if (read && resultsRead && ParseResultsDocument(results.yaml, figures, notResults)) {
        reason = RunsDisagreement(evidence, figures);
        read = reason.empty();
        // Evidence that contradicts the figures is emptied again. That also puts its signature
        // back to Unsigned, so VerifyResultsAndEvidence reports it as not used rather than as a
        // checksum mismatch.
        if (!read) evidence = EvidenceSidecar();
    }
    if (!read) error = "'" + path + "' " + reason;
    return read;
}

bool ParseEvidenceText(std::string contents, const std::string& salt, const std::string& resultsChecksum,
                       EvidenceSidecar& evidence, std::string& reason) {
    evidence = EvidenceSidecar();
    EvidenceText text = SplitEvidenceText(std::move(contents), salt);
    if (text.signature == EvidenceSignature::Mismatch) {
        reason = "has a checksum that does not match (edited by hand, or signed by another build)";
        // The one field set on a failure: VerifyResultsAndEvidence reads it to tell a mismatch
        // from every other reason, while `present` stays false.
        evidence.signature = EvidenceSignature::Mismatch;
        return false;
    }
    json document;
    try {
        document = json::parse(text.json);
    } catch (const json::parse_error& failure) {
        reason = ParseFailure(text.json, failure.byte, ParserWords(failure.what()));
        return false;
    }
    if (!document.is_object()) {
        reason = "is not a JSON object";
        return false;
    }
    auto version = document.find("schema_version");
    if (version == document.end() || !version->is_number_integer() || version->get<int>() != SIDECAR_SCHEMA_VERSION) {
        reason = "has no schema_version 1";
        return false;
    }
    // Only signed evidence has to name its results file's checksum. Unsigned evidence goes on
    // without this check and keeps its Unsigned signature, which callers can show.
    if (text.signature == EvidenceSignature::Signed) {
        std::string unbound = EvidenceBindingProblem(document, resultsChecksum);
        if (!unbound.empty()) {
            reason = "is not the evidence of its results file: " + unbound;
            return false;
        }
    }
    // The fields are gathered in a fresh object and handed over in one assignment at the end.
    EvidenceSidecar read;
    read.present = true;
    read.signature = text.signature;
    auto tests = document.find("tests");
    if (tests != document.end() && tests->is_array()) {
        for (const json& entry : *tests) ReadTest(entry, read);
    }
    auto machine = document.find("machine");
    if (machine != document.end() && machine->is_object()) read.processorKinds = StringOr(*machine, "processor_kinds");
    // ReadReference uses value(), which throws when a field exists with another type, for example
    // "iterations" written as a string. Medians already found are then dropped too, but the tests
    // read above are kept.
    try {
        read.reference = ReadReference(document);
    } catch (const json::exception&) {
        read.reference = MachineReference();  // a field of another type: no reference, nothing worse
    }
    auto perKind = document.find("per_kind");
    if (perKind != document.end() && perKind->is_array()) {
        for (const json& section : *perKind) ReadKind(section, read);
    }
    evidence = read;
    return true;
}

std::string VerdictMarks(const std::vector<std::string>& verdicts) {
    std::string marks;
    // Walking the table rather than the list fixes the order of the marks, and a verdict listed
    // twice still adds its mark once.
    for (const VerdictRow& row : VerdictRows()) {
        if (*row.mark == '\0') continue;
        if (std::find(verdicts.begin(), verdicts.end(), row.name) != verdicts.end()) marks += row.mark;
    }
    return marks;
}

bool PlacedOnOtherKinds(const EvidenceSidecar& a, const EvidenceSidecar& b, int test) {
    if (!a.present || !b.present || test < 0 || test >= NUM_TESTS) return false;
    const std::vector<std::string>& first = a.tests[test].placementKinds;
    const std::vector<std::string>& second = b.tests[test].placementKinds;
    // The lists are compared item by item, order included. An empty list means the placement is
    // unknown, so it never counts as a difference.
    return !first.empty() && !second.empty() && first != second;
}

// Goes through the tests in catalogue order and reports the first that disagrees. Runs of 100, 0
// and 102 sum to 202 over 2 delivered runs, so the mean is 101 and the stored figure must be 101
// within about 1e-7.
std::string RunsDisagreement(const EvidenceSidecar& evidence, const StoredResults& results) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        const std::vector<double>& runs = evidence.tests[test.number].iterations;
        if (runs.empty()) continue;
        double sum = 0;
        int delivered = 0;
        for (double run : runs) {
            if (run == 0) continue;
            sum += run;
            delivered++;
        }
        // The stored result is brought to the unit of the evidence's runs first; a stored 5000000
        // with a divisor of 1000000 is compared as 5.
        double figure = results.testResults[test.number] / test.displayDivisor;
        // A run that gave no number is written null and not read back: a
        // figure that is none cannot be held against the runs that are left.
        if (!std::isfinite(figure)) continue;
        std::string name = test.name;
        if (delivered == 0) {
            if (figure == 0) continue;
            return "does not explain its results file: no run of " + name + " delivered, but the results file has " +
                   FigureText(figure);
        }
        double mean = sum / delivered;
        // Scaling by the larger of the two makes the tolerance relative and the same whichever
        // side is bigger.
        double scale = std::max(std::fabs(mean), std::fabs(figure));
        if (std::fabs(mean - figure) <= RUNS_AGREE_RELATIVE * scale) continue;
        return "does not explain its results file: the runs of " + name + " average " + FigureText(mean) +
               ", the results file has " + FigureText(figure);
    }
    return "";
}

int VerifyResultsAndEvidence(const std::string& resultsPath, std::ostream& out, std::ostream& err) {
    // A soak file is checked as one; anything else as a results file.
    SoakFile soak;
    std::string soakError;
    SoakFileOutcome soakOutcome = ReadSoakFile(resultsPath, soak, soakError);
    // A file that is not a soak file, or that could not be read, falls through to
    // VerifyResultsFile, which then does its own reporting; soakError is not printed.
    if (soakOutcome == SoakFileOutcome::Read || soakOutcome == SoakFileOutcome::Malformed) {
        return VerifySoakFile(resultsPath, out, err);
    }
    int status = VerifyResultsFile(resultsPath, out, err);
    // Without a readable results file there is nothing to check evidence against, so the evidence
    // is not looked at.
    if (status == 2) return status;
    EvidenceSidecar evidence;
    std::string error;
    if (!ReadEvidenceSidecar(resultsPath, evidence, error)) {
        bool mismatch = evidence.signature == EvidenceSignature::Mismatch;
        out << (mismatch ? "evidence checksum MISMATCH\n" : "evidence not used: " + VisibleText(error) + "\n");
        // Evidence that cannot be used gives 1 even when the results file's own checksum held.
        return 1;
    }
    if (!evidence.present) return status;
    out << (evidence.signature == EvidenceSignature::Signed ? "evidence checksum OK\n" : "evidence unsigned\n");
    // Unsigned evidence leaves the status as the results file set it.
    return status;
}
