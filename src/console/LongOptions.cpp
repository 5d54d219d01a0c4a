/*
 * Sorts the command line into ConsoleOptions. Words that don't begin with two dashes are kept in
 * order, behind the program name, as the short words; the others are looked up in a table that
 * says whether they take a value, and Apply stores the result. Parsing stops at the first refused
 * word, with the reason in the error text and the options before it already stored. The usage and
 * version texts are built here too.
 */
#include "console/LongOptions.h"

#include "results/Baseline.h"
#include "results/TestCatalog.h"

namespace {

enum class LongOption { Help, Version, Submit, Out, Verify, Test, Json, WaitIdle, Compare, Report };

struct LongOptionRow {
    const char* word;
    LongOption option;
    bool takesValue;
};

// A new option needs a row here, a case in Apply and its lines in UsageText, which is written by
// hand and not built from this table.
const LongOptionRow LONG_OPTIONS[] = {
    {"--help", LongOption::Help, false},       {"--version", LongOption::Version, false},
    {"--submit", LongOption::Submit, false},   {"--out", LongOption::Out, true},
    {"--verify", LongOption::Verify, true},    {"--test", LongOption::Test, true},
    {"--json", LongOption::Json, true},        {"--wait-idle", LongOption::WaitIdle, true},
    {"--compare", LongOption::Compare, false}, {"--report", LongOption::Report, true},
};

// Seconds for --wait-idle: a whole number from 0 to a day.
bool ParseWaitSeconds(const std::string& value, double& seconds) {
    // 24 * 60 * 60, one day.
    const long MAXIMUM_WAIT_SECONDS = 86400;
    // The length test comes before std::stol, which throws on a number too large for a long; the
    // empty test is needed because std::stol throws on that as well. Digits only means no sign,
    // space or fraction. Leading zeros count towards the six: "086400" is accepted, "0086400" is
    // not.
    if (value.empty() || value.size() > 6 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    long whole = std::stol(value);
    // Six digits still allow up to 999999, so 86401 gets this far and is refused here.
    if (whole > MAXIMUM_WAIT_SECONDS) return false;
    seconds = static_cast<double>(whole);
    return true;
}

// The match is exact and case-sensitive, so a shortened "--ver" finds nothing. The pointer is into
// the constant table and needs no release.
const LongOptionRow* FindLongOption(const std::string& word) {
    for (const LongOptionRow& row : LONG_OPTIONS) {
        if (word == row.word) return &row;
    }
    return nullptr;
}

// An option given twice keeps its last value, since each case overwrites. Only the wait time can
// be refused here; other values are stored as given.
bool Apply(LongOption option, const std::string& value, ConsoleOptions& options, std::string& error) {
    switch (option) {
    case LongOption::Help:
        options.help = true;
        break;
    case LongOption::Version:
        options.version = true;
        break;
    case LongOption::Submit:
        options.submit = true;
        break;
    case LongOption::Out:
        options.resultsDirectory = value;
        // Tells an explicit "--out ." from the default directory, which is the same text.
        options.outGiven = true;
        break;
    case LongOption::Verify:
        options.verify = true;
        options.verifyPath = value;
        break;
    case LongOption::Test:
        options.runOneTest = true;
        options.testName = value;
        break;
    case LongOption::Json:
        options.jsonPath = value;
        break;
    case LongOption::WaitIdle:
        // Set apart from the seconds, so a wait of 0 still counts as given.
        options.waitIdle = true;
        if (!ParseWaitSeconds(value, options.waitIdleSeconds)) {
            error = "--wait-idle takes whole seconds from 0 to 86400, not '" + value + "'";
            return false;
        }
        break;
    case LongOption::Compare:
        // The files to compare are not this option's value; they arrive among the short words.
        options.compare = true;
        break;
    case LongOption::Report:
        options.reportPath = value;
        break;
    }
    return true;
}

// The short names, wrapped under the --test line of the usage text.
std::string TestNameList(const std::string& indent) {
    const size_t width = 80;
    std::string names = indent;
    size_t lineStart = 0;
    for (const TestDescriptor& test : TEST_CATALOG) {
        std::string name = test.shortName;
        // The extra 1 is the space before the name. With 70 characters on the line a name of 9
        // gives 80 and fits; one of 10 gives 81 and moves to the next line.
        if (names.size() - lineStart + name.size() + 1 > width) {
            names += "\n";
            // Taken after the line break, so the break itself is not counted in the width.
            lineStart = names.size();
            names += indent;
        } else if (names.size() - lineStart > indent.size()) {
            // Reached only when the line holds more than its indent, so its first name gets no
            // space in front.
            names += " ";
        }
        names += name;
    }
    return names;
}

}  // namespace

// The caller must look at the return value before using the options, as a refusal leaves them
// partly filled.
bool ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options, std::string& error) {
    // Keeps the program name in first place, or starts with an empty list when argc is 0.
    options.shortWords.assign(argv, argv + (argc > 0 ? 1 : 0));
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // A lone "-" or an empty word is shorter than the prefix and so lands with the short
        // words.
        if (word.compare(0, 2, "--") != 0) {
            options.shortWords.push_back(word);
            continue;
        }
        // Both "--out DIR" and "--out=DIR" are understood.
        std::string name = word.substr(0, word.find('='));
        const LongOptionRow* row = FindLongOption(name);
        if (row == nullptr) {
            error = "unknown option '" + word + "'";
            return false;
        }
        std::string value;
        // The name is shorter only if the word had an equals sign. The split is at the first one:
        // "--out=a=b" gives the value "a=b".
        if (name.size() < word.size()) {
            if (!row->takesValue) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            value = word.substr(name.size() + 1);
        } else if (row->takesValue) {
            if (i + 1 >= argc) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            // Advancing i keeps the loop from reading the value as a word of its own. It is taken
            // whatever it begins with, which lets "--json -" work.
            value = argv[++i];
        }
        // Catches "--out=" and an empty argument after "--out", which both get past the checks
        // above.
        if (row->takesValue && value.empty()) {
            error = "option '" + name + "' needs a value";
            return false;
        }
        if (!Apply(row->option, value, options, error)) return false;
    }
    return true;
}

std::string UsageText(const std::string& program) {
    return "Usage: " + program +
           " [-d 1-4] [-i 1-100] [-p 1-256] [-r 1-3] [--out DIR] [--submit]\n"
           "                [--json FILE|-] [--wait-idle SECONDS]\n"
           "       " +
           program +
           " --test NAME [-d 1-4] [-i 1-100] [-p 1-256] [--json FILE|-] [--wait-idle SECONDS]\n"
           "       " +
           program +
           " --verify FILE\n"
           "       " +
           program +
           " --compare FILE FILE... [--json OUT|-]\n"
           "       " +
           program +
           " --report OUT.html FILE... [--compare]\n"
           "       " +
           program +
           " --help | --version\n"
           "\n"
           "  -d N           test duration: 1 Short (3 s), 2 Medium (6 s, default), 3 Long (10 s),\n"
           "                 4 Very Long (20 s)\n"
           "  -i N           runs of each test, averaged (1 to 100; default 1)\n"
           "  -p N           worker processes per test (1 to 256; default: logical processors;\n"
           "                 more than that forces the Very Long duration)\n"
           "  -r N           run without keys, save the results and exit:\n"
           "                 1 CPU tests, 2 memory tests, 3 all tests\n"
           "  --out DIR      directory for results files (default: the working directory)\n"
           "  --submit       submit the results after an automatic run of all tests (-r 3;\n"
           "                 needs the submission settings)\n"
           "  --test NAME    run one test and print its result; NAME is 0 to 15 or one of:\n" +
           TestNameList("                 ") +
           "\n"
           "  --json FILE    write the results with the evidence of every run (verdicts, load,\n"
           "                 clock, heat) as JSON to FILE, or to standard output with -;\n"
           "                 for -r and --test runs (each results file also gets one beside it,\n"
           "                 named like it with .json added); with --compare or --report the\n"
           "                 comparison\n"
           "  --wait-idle S  wait up to S seconds for the machine to be quiet before the tests\n"
           "  --verify FILE  check the checksum of a results file\n"
           "  --compare      compare two or more results files: the tests and Tresk scores side\n"
           "                 by side, ratios to the first file (above 1 is better)\n"
           "  --report OUT   write the results files as one self-contained HTML page\n"

           "  --help         show this text\n"
           "  --version      show the program version\n"
           "\n"
           "On a terminal without -r: A runs all tests, C the CPU tests, M the memory tests,\n"
           "S submits the results, ESC or Ctrl-C leaves.\n"
           "Without a terminal and without options the extended-instructions rate is printed.\n";
}

std::string VersionText() {
    return "Zorvath Ombrix Linux " + std::to_string(PROGRAM_MAJOR_VERSION) + "." +
           std::to_string(PROGRAM_MINOR_VERSION) + " build " + std::to_string(PROGRAM_BUILD);
}
