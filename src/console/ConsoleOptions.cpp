#include "console/ConsoleOptions.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "results/Baseline.h"
#include "results/TestCatalog.h"

namespace {

const unsigned RUN_MODES = MODES_THAT_RUN_SEQUENCES;
const unsigned AUTOMATIC_MODES = MODE_AUTOMATIC | MODE_AUTOMATIC_ALL;
const unsigned EVERY_MODE = ~0u;

bool TakeNothing(const std::string&, ConsoleOptions&, std::string&) { return true; }

// -d values 1..4 name the four durations.
const int DURATION_BY_CHOICE[] = {TEST_DURATION_SHORT, TEST_DURATION_MEDIUM, TEST_DURATION_LONG,
                                  TEST_DURATION_VERY_LONG};

// Seconds for --wait-idle: a whole number from 0 to a day.
bool TakeWaitSeconds(const std::string& value, ConsoleOptions& options, std::string& error) {
    const long MAXIMUM_WAIT_SECONDS = 86400;
    options.waitIdle = true;
    bool digits = !value.empty() && value.size() <= 6 && value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stol(value) > MAXIMUM_WAIT_SECONDS) {
        error = "--wait-idle takes whole seconds from 0 to 86400, not '" + value + "'";
        return false;
    }
    options.waitIdleSeconds = static_cast<double>(std::stol(value));
    return true;
}

// A processor list as the kernel writes them; whether its processors exist
// and may be used is the run's to check.
bool TakeCpuList(const std::string& value, ConsoleOptions& options, std::string& error) {
    CpuListParse parsed = ParseCpuList(value);
    if (!parsed.refusal.empty()) {
        error = "--cpus " + value + ": " + parsed.refusal;
        return false;
    }
    options.cpusText = value;
    options.cpus = parsed.cpus;
    return true;
}

// Whole minutes for --soak, within what a soak may last.
bool TakeSoakMinutes(const std::string& value, ConsoleOptions& options, std::string& error) {
    const long MOST_MINUTES = 120;
    bool digits = !value.empty() && value.size() <= 3 && value.find_first_not_of("0123456789") == std::string::npos;
    long minutes = digits ? std::stol(value) : 0;
    if (minutes < 1 || minutes > MOST_MINUTES) {
        error = "--soak takes whole minutes from 1 to 120, not '" + value + "'";
        return false;
    }
    options.soakMinutes = static_cast<int>(minutes);
    return true;
}

}  // namespace

// clang-format off
const ConsoleOptionRow CONSOLE_OPTIONS[] = {
    {'d', nullptr, "N", nullptr, OptionValue::WholeNumber, 1, 4, RUN_MODES | MODE_ONE_TEST | MODE_SOAK, 0, nullptr,
     "test duration: 1 Short (3 s), 2 Medium (6 s, default), 3 Long (10 s),\n4 Very Long (20 s)", TakeNothing,
     [](int value, RunSettings& settings) { settings.duration = DURATION_BY_CHOICE[value - 1]; }},
    {'i', nullptr, "N", nullptr, OptionValue::WholeNumber, 1, 100, RUN_MODES | MODE_ONE_TEST, 0, nullptr,
     "runs of each test, averaged (1 to 100; default 1)", TakeNothing,
     [](int value, RunSettings& settings) { settings.iterations = value; }},
    {'p', nullptr, "N", nullptr, OptionValue::WholeNumber, 1, MAX_TEST_WORKERS, RUN_MODES | MODE_ONE_TEST | MODE_SOAK, 0,
     nullptr,
     "worker processes per test (1 to 256; default: logical processors;\n"
     "more than that forces the Very Long duration)", TakeNothing,
     // More processes than before need the longest duration for the
     // workers to settle; applied only once the whole line is accepted.
     [](int value, RunSettings& settings) {
         if (settings.processes < value) settings.veryLong = true;
         settings.processes = value;
     }},
    {'r', nullptr, "N", nullptr, OptionValue::WholeNumber, AUTO_RUN_CPU, AUTO_RUN_ALL, AUTOMATIC_MODES, 0, nullptr,
     "run without keys, save the results and exit:\n1 CPU tests, 2 memory tests, 3 all tests", TakeNothing,
     [](int value, RunSettings& settings) { settings.autoRun = value; }},
    // Accepted with --test as it always was, though one test saves no results file.
    {0, "--out", "DIR", "DIR", OptionValue::Text, 0, 0, RUN_MODES | MODE_ONE_TEST | MODE_SOAK, MODE_ONE_TEST, nullptr,
     "directory for results files (default: the working directory)",
     [](const std::string& value, ConsoleOptions& options, std::string&) {
         options.resultsDirectory = value;
         return true;
     },
     nullptr},
    // Only a run of all tests gives the complete results a submission needs.
    {0, "--submit", nullptr, "", OptionValue::None, 0, 0, MODE_AUTOMATIC_ALL, 0,
     "--submit needs an automatic run of all tests (-r 3)",
     "submit the results after an automatic run of all tests (-r 3;\nneeds the submission settings)",
     [](const std::string&, ConsoleOptions& options, std::string&) {
         options.submit = true;
         return true;
     },
     nullptr},
    {0, "--test", "NAME", "NAME", OptionValue::Text, 0, 0, MODE_ONE_TEST | MODE_SOAK, 0, nullptr,
     "run one test and print its result; NAME is 0 to 15 or one of:",
     [](const std::string& value, ConsoleOptions& options, std::string&) {
         options.runOneTest = true;
         options.testName = value;
         return true;
     },
     nullptr},
    {0, "--json", "FILE", "FILE|-", OptionValue::Text, 0, 0, AUTOMATIC_MODES | MODE_ONE_TEST | MODE_COMPARE | MODE_SOAK, 0,
     "--json needs an automatic run (-r 1, 2 or 3), --test or --soak",
     "write the results with the evidence of every run (verdicts, load,\n"
     "clock, heat) as JSON to FILE, or to standard output with -;\n"
     "for -r and --test runs (each results file also gets one beside it,\n"
     "named like it with .json added); with --compare or --report the\n"
     "comparison; with --soak the soak's summary",
     [](const std::string& value, ConsoleOptions& options, std::string&) {
         options.jsonPath = value;
         return true;
     },
     nullptr},
    {0, "--wait-idle", "S", "SECONDS", OptionValue::Text, 0, 0, RUN_MODES | MODE_ONE_TEST | MODE_SOAK, 0, nullptr,
     "wait up to S seconds for the machine to be quiet before the tests", TakeWaitSeconds, nullptr},
    {0, "--cpus", "LIST", "LIST", OptionValue::Text, 0, 0, RUN_MODES | MODE_ONE_TEST | MODE_SOAK, 0, nullptr,
     "run every worker, thread and in-process test on these\n"
     "processors only (0, 4-7, 0,2,5); the worker count follows\n"
     "their number unless -p says otherwise",
     TakeCpuList, nullptr},
    // Only processor tests run per kind: -r 2 is refused by the run (RunRefusal).
    {0, "--per-kind", nullptr, "", OptionValue::None, 0, 0, AUTOMATIC_MODES | MODE_ONE_TEST, 0,
     "--per-kind needs -r 1, -r 3 or --test",
     "after the run, run each processor test once more on each\n"
     "kind of processor alone (big and little cores, speed\n"
     "classes); the results file is as without it",
     [](const std::string&, ConsoleOptions& options, std::string&) {
         options.perKind = true;
         return true;
     },
     nullptr},
    {0, "--verify", "FILE", nullptr, OptionValue::Text, 0, 0, MODE_VERIFY, 0, nullptr,
     "check the checksum of a results file",
     [](const std::string& value, ConsoleOptions& options, std::string&) {
         options.verify = true;
         options.verifyPath = value;
         return true;
     },
     nullptr},
    {0, "--compare", nullptr, "", OptionValue::None, 0, 0, MODE_COMPARE, 0, nullptr,
     "compare two or more results files: the tests and Tresk scores side\n"
     "by side, ratios to the first file (above 1 is better)",
     [](const std::string&, ConsoleOptions& options, std::string&) {
         options.compare = true;
         return true;
     },
     nullptr},
    {0, "--report", "OUT", "OUT.html", OptionValue::Text, 0, 0, MODE_COMPARE, 0, nullptr,
     "write the results files as one self-contained HTML page",
     [](const std::string& value, ConsoleOptions& options, std::string&) {
         options.reportPath = value;
         return true;
     },
     nullptr},
    {0, "--help", nullptr, nullptr, OptionValue::None, 0, 0, EVERY_MODE, 0, nullptr, "show this text",
     [](const std::string&, ConsoleOptions& options, std::string&) {
         options.help = true;
         return true;
     },
     nullptr},
    {0, "--version", nullptr, nullptr, OptionValue::None, 0, 0, EVERY_MODE, 0, nullptr, "show the program version",
     [](const std::string&, ConsoleOptions& options, std::string&) {
         options.version = true;
         return true;
     },
     nullptr},
    {0, "--soak", "MINUTES", nullptr, OptionValue::Text, 0, 0, MODE_SOAK, 0, nullptr,
     "run one processor test (--test NAME; default simd) back to\n"
     "back for 1 to 120 minutes and say when and why it slowed; the\n"
     "runs and each second's clock and heat go to a signed\n"
     "SOAK_<time stamp>.json where results go; --report draws it",
     TakeSoakMinutes, nullptr},
};
// clang-format on
const size_t CONSOLE_OPTION_COUNT = std::size(CONSOLE_OPTIONS);

namespace {

// A mode's own reason for refusing every option it does not take; modes
// without one refuse with the option's reason.
struct ModeRefusalRow {
    ConsoleMode mode;
    const char* refusal;
};
const ModeRefusalRow MODE_REFUSALS[] = {
    {MODE_VERIFY, "--verify takes no other options"},
    {MODE_COMPARE, "--compare and --report take results files only"},
    {MODE_ONE_TEST, "--test runs alone: no -r, no --submit"},
};

// A soak refuses every option it does not take by naming it.
const char SOAK_REFUSAL[] = "--soak does not go with ";

// The usage text's lines: after the lead, the options its modes take.
struct UsageLine {
    const char* lead;
    unsigned modes;
};
const UsageLine USAGE_LINES[] = {
    {"", RUN_MODES},
    {"--test NAME", MODE_ONE_TEST},
    {"--soak MINUTES", MODE_SOAK},
    {"--verify FILE", MODE_VERIFY},
    {"--compare FILE FILE...", MODE_COMPARE},
    {"--report OUT.html FILE...", MODE_COMPARE},
    {"--help | --version", 0},
};

const size_t USAGE_WIDTH = 80;
const std::string USAGE_CONTINUATION(16, ' ');
const size_t HELP_SPELLING_WIDTH = 15;
const std::string HELP_INDENT = "  ";

const char* ModeText(ConsoleMode mode) {
    for (const ModeRefusalRow& row : MODE_REFUSALS) {
        if (row.mode == mode) return row.refusal;
    }
    return nullptr;
}

bool Takes(const ConsoleOptionRow& row, unsigned modes) { return (row.modes & modes) != 0; }

std::string ShortSpelling(char letter) { return std::string("-") + letter; }

// How the option is shown in a usage line: "[-d 1-4]", "[--out DIR]".
std::string SynopsisWord(const ConsoleOptionRow& row) {
    if (row.shortLetter != 0) {
        return "[" + ShortSpelling(row.shortLetter) + " " + std::to_string(row.lowest) + "-" +
               std::to_string(row.highest) + "]";
    }
    std::string value =
        row.synopsisForm == nullptr || *row.synopsisForm == '\0' ? "" : std::string(" ") + row.synopsisForm;
    return "[" + std::string(row.longName) + value + "]";
}

// The option's column in the help: "-d N", "--out DIR".
std::string HelpSpelling(const ConsoleOptionRow& row) {
    std::string spelling = row.shortLetter != 0 ? ShortSpelling(row.shortLetter) : row.longName;
    if (row.valueName != nullptr) spelling += std::string(" ") + row.valueName;
    return spelling;
}

// True when `lead` names this row ("--test NAME" for --test).
bool IsLeadOf(const ConsoleOptionRow& row, const std::string& lead) {
    return row.longName != nullptr && lead.compare(0, std::string(row.longName).size(), row.longName) == 0;
}

// Words joined by spaces, lines broken before a word that would pass the
// usage width, continuation lines indented.
std::string Wrapped(const std::string& first, const std::vector<std::string>& words) {
    std::string text = first;
    size_t lineStart = 0;
    for (const std::string& word : words) {
        if (text.size() - lineStart + 1 + word.size() > USAGE_WIDTH) {
            text += "\n";
            lineStart = text.size();
            text += USAGE_CONTINUATION + word;
        } else {
            text += " " + word;
        }
    }
    return text + "\n";
}

std::string UsageLineText(const UsageLine& line, const std::string& opening) {
    std::vector<std::string> words;
    if (*line.lead != '\0') words.push_back(line.lead);
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (row.synopsisForm == nullptr && row.shortLetter == 0) continue;
        if (!Takes(row, line.modes & ~row.toleratedIn) || IsLeadOf(row, line.lead)) continue;
        words.push_back(SynopsisWord(row));
    }
    return Wrapped(opening, words);
}

// The short names, wrapped under the --test line of the usage text.
std::string TestNameList(const std::string& indent) {
    const size_t width = 80;
    std::string names = indent;
    size_t lineStart = 0;
    for (const TestDescriptor& test : TEST_CATALOG) {
        std::string name = test.shortName;
        if (names.size() - lineStart + name.size() + 1 > width) {
            names += "\n";
            lineStart = names.size();
            names += indent;
        } else if (names.size() - lineStart > indent.size()) {
            names += " ";
        }
        names += name;
    }
    return names;
}

// One row's lines of the help: the spelling, then its text; continuation
// lines start at the text's column.
std::string HelpLines(const ConsoleOptionRow& row) {
    std::string textColumn(HELP_INDENT.size() + HELP_SPELLING_WIDTH, ' ');
    std::string spelling = HelpSpelling(row);
    spelling.resize(std::max(HELP_SPELLING_WIDTH, spelling.size() + 1), ' ');
    std::string lines = HELP_INDENT + spelling;
    for (char c : std::string(row.help)) {
        lines += c;
        if (c == '\n') lines += textColumn;
    }
    lines += "\n";
    if (row.longName != nullptr && std::string(row.longName) == "--test") lines += TestNameList(textColumn) + "\n";
    return lines;
}

// The short option letters among the words (every other word from the first).
std::vector<char> ShortLettersGiven(const ConsoleOptions& options) {
    std::vector<char> letters;
    for (size_t i = 1; i < options.shortWords.size(); i += 2) {
        const std::string& word = options.shortWords[i];
        if (word.size() == 2 && word[0] == '-') letters.push_back(static_cast<char>(std::tolower(word[1])));
    }
    return letters;
}

bool Given(const ConsoleOptionRow& row, const ConsoleOptions& options) {
    if (row.longName != nullptr) {
        return std::find(options.longGiven.begin(), options.longGiven.end(), row.longName) != options.longGiven.end();
    }
    std::vector<char> letters = ShortLettersGiven(options);
    return std::find(letters.begin(), letters.end(), row.shortLetter) != letters.end();
}

// The first option of the table given where the mode does not take it.
const ConsoleOptionRow* RowRefusedIn(const ConsoleOptions& options, ConsoleMode mode) {
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (Given(row, options) && !Takes(row, mode)) return &row;
    }
    return nullptr;
}

}  // namespace

const ConsoleOptionRow* FindLongOption(const std::string& name) {
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (row.longName != nullptr && name == row.longName) return &row;
    }
    return nullptr;
}

const ConsoleOptionRow* FindShortOption(char letter) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (row.shortLetter != 0 && row.shortLetter == lower) return &row;
    }
    return nullptr;
}

bool ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options, std::string& error) {
    options.shortWords.assign(argv, argv + (argc > 0 ? 1 : 0));
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        if (word.compare(0, 2, "--") != 0) {
            options.shortWords.push_back(word);
            continue;
        }
        // Both "--out DIR" and "--out=DIR" are understood.
        std::string name = word.substr(0, word.find('='));
        const ConsoleOptionRow* row = FindLongOption(name);
        if (row == nullptr) {
            error = "unknown option '" + word + "'";
            return false;
        }
        bool takesValue = row->value != OptionValue::None;
        std::string value;
        if (name.size() < word.size()) {
            if (!takesValue) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            value = word.substr(name.size() + 1);
        } else if (takesValue) {
            if (i + 1 >= argc) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (takesValue && value.empty()) {
            error = "option '" + name + "' needs a value";
            return false;
        }
        // A second value would silently replace the first (two --json files).
        if (Given(*row, options)) {
            error = "option '" + name + "' given twice";
            return false;
        }
        options.longGiven.push_back(row->longName);
        if (!row->take(value, options, error)) return false;
    }
    return true;
}

ConsoleMode ModeOf(const ConsoleOptions& options, int argc, bool terminal) {
    if (options.help || options.version) return MODE_INFO;
    if (options.verify) return MODE_VERIFY;
    if (options.soakMinutes > 0) return MODE_SOAK;
    if (options.compare || !options.reportPath.empty()) return MODE_COMPARE;
    if (argc <= 1 && !terminal) return MODE_ENTRY_POINT;
    if (options.runOneTest) return MODE_ONE_TEST;
    if (options.autoRun == AUTO_RUN_ALL) return MODE_AUTOMATIC_ALL;
    if (options.autoRun != NO_AUTO_RUN) return MODE_AUTOMATIC;
    return MODE_INTERACTIVE;
}

std::string ModeRefusal(const ConsoleOptions& options, ConsoleMode mode) {
    const ConsoleOptionRow* refused = RowRefusedIn(options, mode);
    const char* modeText = ModeText(mode);
    bool otherWords = options.shortWords.size() > 1;
    // --verify takes nothing else at all.
    if (mode == MODE_VERIFY && (refused != nullptr || otherWords)) return modeText;
    if (refused != nullptr && refused->longName != nullptr && mode == MODE_COMPARE) return modeText;
    if (mode == MODE_COMPARE) {
        // The other words are the files; none may look like an option.
        for (size_t i = 1; i < options.shortWords.size(); i++) {
            const std::string& path = options.shortWords[i];
            if (!path.empty() && path[0] == '-') {
                return "--compare and --report take results files, not '" + path + "'";
            }
        }
        return "";
    }
    if (refused == nullptr) return "";
    if (mode == MODE_SOAK) return SOAK_REFUSAL + HelpSpelling(*refused);
    if (modeText != nullptr) return modeText;
    return refused->refusal != nullptr ? refused->refusal : "option '" + HelpSpelling(*refused) + "' does not go here";
}

std::string UsageText(const std::string& program) {
    std::string text;
    for (const UsageLine& line : USAGE_LINES) {
        std::string opening = (text.empty() ? "Usage: " : "       ") + program;
        text += UsageLineText(line, opening);
    }
    text += "\n";
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) text += HelpLines(row);
    text +=
        "\n"
        "On a terminal without -r: A runs all tests, C the CPU tests, M the memory tests,\n"
        "S submits the results, ESC or Ctrl-C leaves.\n"
        "Without a terminal and without options the extended-instructions rate is printed.\n";
    return text;
}

std::string VersionText() {
    return "Zorvath Ombrix Linux " + std::to_string(PROGRAM_MAJOR_VERSION) + "." +
           std::to_string(PROGRAM_MINOR_VERSION) + " build " + std::to_string(PROGRAM_BUILD);
}
