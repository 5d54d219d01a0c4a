/*
 * Turns the command line into options, decides which mode they ask for, and words the refusals and
 * the usage text, all from one table of options. ParseConsoleOptions hands each long option to its
 * row's `take` function at once, but only collects the other words in shortWords, where they wait
 * as letters with values or as file names. ModeOf then picks a single mode, and ModeRefusal looks
 * for an option whose row does not list that mode. The usage text is built from the same rows, so
 * a row's modes decide both what is accepted and what is shown.
 */
#include "console/ConsoleOptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "results/Baseline.h"
#include "results/TestCatalog.h"
#include "run/RoundPlan.h"

namespace {

// Sets of mode bits for the table's `modes` column. ModeOf returns one bit, and an option is
// accepted when its row has that bit.
const unsigned RUN_MODES = MODES_THAT_RUN_SEQUENCES;
const unsigned AUTOMATIC_MODES = MODE_AUTOMATIC | MODE_AUTOMATIC_ALL;
const unsigned EVERY_MODE = ~0u;

// Fills `take` in the rows of short options, whose values go through `set` instead.
bool TakeNothing(const std::string&, ConsoleOptions&, std::string&) { return true; }

// The long options that only note they were given, and those that only keep
// their value: one setter each, told the field by the row.
template <bool ConsoleOptions::*flag>
bool TakeFlag(const std::string&, ConsoleOptions& options, std::string&) {
    // The field is a template argument, so each row gets a plain function of its own and the table
    // needs no captured state.
    options.*flag = true;
    return true;
}

// Keeps the value unchecked. ParseConsoleOptions has already refused an empty one, so an empty
// field means that the option was not given; ModeOf tests reportPath in that way.
template <std::string ConsoleOptions::*text>
bool TakeText(const std::string& value, ConsoleOptions& options, std::string&) {
    options.*text = value;
    return true;
}

// Both: the options that choose a mode and name what it works on.
template <bool ConsoleOptions::*flag, std::string ConsoleOptions::*text>
bool TakeFlagAndText(const std::string& value, ConsoleOptions& options, std::string&) {
    options.*flag = true;
    options.*text = value;
    return true;
}

// A short option: a letter whose value is a whole number within [lowest, highest].
constexpr ConsoleOptionRow ShortOption(char letter, int lowest, int highest, unsigned modes, const char* help,
                                       SetRunSetting set) {
    // Fields not set here keep their empty defaults. The lookups depend on it: a short row has no
    // longName, and a long row has a shortLetter of 0.
    ConsoleOptionRow row{};
    row.shortLetter = letter;
    row.valueName = "N";
    row.value = OptionValue::WholeNumber;
    row.lowest = lowest;
    row.highest = highest;
    row.modes = modes;
    row.help = help;
    row.take = TakeNothing;
    row.set = set;
    return row;
}

// A long option without a value.
constexpr ConsoleOptionRow FlagOption(const char* name, unsigned modes, const char* help, TakeOptionValue take) {
    ConsoleOptionRow row{};
    row.longName = name;
    // Empty is not the same as null here: an empty form still shows the option in the usage lines,
    // as "[--submit]", while a long option with a null form is left out of them.
    row.synopsisForm = "";
    row.value = OptionValue::None;
    row.modes = modes;
    row.help = help;
    row.take = take;
    return row;
}

// A long option whose value may be left out (OptionalNumber).
constexpr ConsoleOptionRow OptionalValueOption(const char* name, const char* valueName, unsigned modes,
                                               const char* help, TakeOptionValue take) {
    // Starts as a flag and then overrides the kind and the names. OptionalNumber lets the parser
    // take the next word only when it looks like a number.
    ConsoleOptionRow row = FlagOption(name, modes, help, take);
    row.valueName = valueName;
    row.synopsisForm = valueName;
    row.value = OptionValue::OptionalNumber;
    return row;
}

// A long option with a value, named `valueName` in the help and the usage lines.
constexpr ConsoleOptionRow ValueOption(const char* name, const char* valueName, unsigned modes, const char* help,
                                       TakeOptionValue take) {
    ConsoleOptionRow row = FlagOption(name, modes, help, take);
    row.valueName = valueName;
    row.synopsisForm = valueName;
    row.value = OptionValue::Text;
    return row;
}

// -d values 1..4 name the four durations.
const int DURATION_BY_CHOICE[] = {TEST_DURATION_SHORT, TEST_DURATION_MEDIUM, TEST_DURATION_LONG,
                                  TEST_DURATION_VERY_LONG};

// Seconds for --wait-idle: a whole number from 0 to a day.
bool TakeWaitSeconds(const std::string& value, ConsoleOptions& options, std::string& error) {
    const long MAXIMUM_WAIT_SECONDS = 86400;
    options.waitIdle = true;
    // The limit of 6 characters keeps std::stol from overflowing, and the digits test keeps it
    // from throwing on other text. "86400" passes; "86401" passes this line but not the next; "-5"
    // and "1.5" fail here.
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
    // The parsed list is for the run, the text as typed is kept beside it. Neither is stored when
    // the list is refused.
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
    // Text that is not a number becomes 0, so one range check refuses it together with a typed
    // "0". The stored value is therefore at least 1, and ModeOf can take soakMinutes above 0 as
    // the sign that --soak was given.
    long minutes = digits ? std::stol(value) : 0;
    if (minutes < 1 || minutes > MOST_MINUTES) {
        error = "--soak takes whole minutes from 1 to 120, not '" + value + "'";
        return false;
    }
    options.soakMinutes = static_cast<int>(minutes);
    return true;
}

// A whole number within [lowest, highest] written in digits only.
bool WholeNumberWithin(const std::string& value, uint64_t lowest, uint64_t highest, uint64_t& number) {
    // Digits only, because strtoull would also take leading spaces and a minus sign, turning "-1"
    // into a huge number. Twenty characters are as many as the largest 64-bit value has.
    if (value.empty() || value.size() > 20 || value.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull sets errno on overflow but never clears it, so an old error would look like one of
    // this call. The check is needed: twenty nines pass the length test and still do not fit.
    errno = 0;
    unsigned long long parsed = std::strtoull(value.c_str(), nullptr, 10);
    if (errno != 0 || parsed < lowest || parsed > highest) return false;
    // Written only on success, so a refused value leaves the caller's number as it was.
    number = parsed;
    return true;
}

// A number with an optional fraction ("2", "1.5") within (0, highest].
bool PositiveNumberUpTo(const std::string& value, double highest, double& number) {
    // The allowed characters rule out signs, exponents and words such as "inf", which strtod would
    // accept. find and rfind agree when there is one point or none. So "2" and "1.5" pass, while
    // ".5", "2." and "1.2.3" are refused.
    if (value.empty() || value.size() > 12 || value.find_first_not_of("0123456789.") != std::string::npos ||
        value.find('.') != value.rfind('.') || value.front() == '.' || value.back() == '.') {
        return false;
    }
    // The number is stored before its range is checked: on false the caller's field may hold the
    // refused value and must not be used.
    number = std::strtod(value.c_str(), nullptr);
    return number > 0 && number <= highest;
}

// Tied to the limit of -i, so the assertion below that this is 100 also covers the "2 to 100" in
// the --rounds help.
const int MOST_ROUNDS = MAX_TEST_ITERATIONS;
// This limit and the next are also written out as 50 and 1440 in the messages of TakeStablePercent
// and TakeBudget; change them together.
const double MOST_STABLE_PERCENT = 50;
const double MOST_BUDGET_MINUTES = 24 * 60;

bool TakeRounds(const std::string& value, ConsoleOptions& options, std::string& error) {
    uint64_t rounds = 0;
    if (!WholeNumberWithin(value, 2, MOST_ROUNDS, rounds)) {
        error = "--rounds takes a whole number from 2 to " + std::to_string(MOST_ROUNDS) + ", not '" + value + "'";
        return false;
    }
    // Cannot overflow: the value is at most MOST_ROUNDS, itself an int.
    options.rounds = static_cast<int>(rounds);
    return true;
}

bool TakeSeed(const std::string& value, ConsoleOptions& options, std::string& error) {
    if (!WholeNumberWithin(value, 0, UINT64_MAX, options.seed)) {
        error = "--seed takes a whole number from 0 to " + std::to_string(UINT64_MAX) + ", not '" + value + "'";
        return false;
    }
    // 0 is a valid seed, so the number alone can't tell whether one was given.
    options.seedGiven = true;
    return true;
}

bool TakeStablePercent(const std::string& value, ConsoleOptions& options, std::string& error) {
    options.untilStable = true;
    // Set first, so that --until-stable without a percentage has its threshold. A given percentage
    // then replaces it, from just above 0 up to and including 50.
    options.stablePercent = DEFAULT_STABLE_PERCENT;
    if (value.empty()) return true;
    if (!PositiveNumberUpTo(value, MOST_STABLE_PERCENT, options.stablePercent)) {
        error = "--until-stable takes a percentage above 0 and up to 50, not '" + value + "'";
        return false;
    }
    return true;
}

bool TakeBudget(const std::string& value, ConsoleOptions& options, std::string& error) {
    if (!PositiveNumberUpTo(value, MOST_BUDGET_MINUTES, options.budgetMinutes)) {
        error = "--budget takes minutes above 0 and up to 1440, not '" + value + "'";
        return false;
    }
    // Marks a budget that was typed, as opposed to the default one the help text describes.
    options.budgetGiven = true;
    return true;
}

// The help texts name the limits: kept in step with the constants.
static_assert(MAX_TEST_ITERATIONS == 100, "the -i help text says 1 to 100");
static_assert(MAX_TEST_WORKERS == 256, "the -p help text says 1 to 256");

}  // namespace

// One row for each option, read by the parser, the refusals, the usage lines and the help. The
// order matters in two ways: the help lists the rows as they stand, and when several options are
// refused the message is about the one that comes first here, not the one typed first. A new long
// option needs a row and a `take` function; its modes must name each mode that accepts it, since
// the others refuse it.
const ConsoleOptionRow CONSOLE_OPTIONS[] = {
    ShortOption('d', 1, 4, RUN_MODES | MODE_ONE_TEST | MODE_SOAK,
                "test duration: 1 Short (3 s), 2 Medium (6 s, default), 3 Long (10 s),\n4 Very Long (20 s)",
                [](int value, RunSettings& settings) { settings.duration = DURATION_BY_CHOICE[value - 1]; }),
    ShortOption('i', 1, MAX_TEST_ITERATIONS, RUN_MODES | MODE_ONE_TEST,
                "runs of each test, averaged (1 to 100; default 1)",
                [](int value, RunSettings& settings) { settings.iterations = value; }),
    ShortOption('p', 1, MAX_TEST_WORKERS, RUN_MODES | MODE_ONE_TEST | MODE_SOAK,
                "worker processes per test (1 to 256; default: logical processors;\n"
                "more than that forces the Very Long duration)",
                // More processes than before need the longest duration for the
                // workers to settle; applied only once the whole line is accepted.
                [](int value, RunSettings& settings) {
                    // Must come before the assignment, which would make the two equal. With 8
                    // processes set, `-p 16` asks for the Very Long duration and `-p 4` does not;
                    // a smaller number does not clear the flag either.
                    if (settings.processes < value) settings.veryLong = true;
                    settings.processes = value;
                }),
    ShortOption('r', AUTO_RUN_CPU, AUTO_RUN_ALL, AUTOMATIC_MODES,
                "run without keys, save the results and exit:\n1 CPU tests, 2 memory tests, 3 all tests",
                [](int value, RunSettings& settings) { settings.autoRun = value; }),
    // Accepted with --test as it always was, though one test saves no results file.
    ValueOption("--out", "DIR", RUN_MODES | MODE_ONE_TEST | MODE_SOAK,
                "directory for results files (default: the working directory)",
                TakeText<&ConsoleOptions::resultsDirectory>)
        .ToleratedIn(MODE_ONE_TEST),
    // Only a run of all tests gives the complete results a submission needs.
    FlagOption("--submit", MODE_AUTOMATIC_ALL,
               "submit the results after an automatic run of all tests (-r 3;\nneeds the submission settings)",
               TakeFlag<&ConsoleOptions::submit>)
        .RefusedWith("--submit needs an automatic run of all tests (-r 3)"),
    ValueOption("--test", "NAME", MODE_ONE_TEST | MODE_SOAK, "run one test and print its result; NAME is 0 to 15 or one of:",
                TakeFlagAndText<&ConsoleOptions::runOneTest, &ConsoleOptions::testName>)
        .OutOfSynopsis(),
    ValueOption("--json", "FILE", AUTOMATIC_MODES | MODE_ONE_TEST | MODE_COMPARE | MODE_SOAK,
                "write the results with the evidence of every run (verdicts, load,\n"
                "clock, heat) as JSON to FILE, or to standard output with -;\n"
                "for -r and --test runs (each results file also gets one beside it,\n"
                "named like it with .json added); with --compare or --report the\n"
                "comparison; with --soak the soak's summary",
                TakeText<&ConsoleOptions::jsonPath>)
        .ShownAs("FILE|-")
        .RefusedWith("--json needs an automatic run (-r 1, 2 or 3), --test or --soak"),
    ValueOption("--wait-idle", "S", RUN_MODES | MODE_ONE_TEST | MODE_SOAK,
                "wait up to S seconds for the machine to be quiet before the tests", TakeWaitSeconds)
        .ShownAs("SECONDS"),
    ValueOption("--cpus", "LIST", RUN_MODES | MODE_ONE_TEST | MODE_SOAK,
                "run every worker, thread and in-process test on these\n"
                "processors only (0, 4-7, 0,2,5); the worker count follows\n"
                "their number unless -p says otherwise",
                TakeCpuList),
    // Only processor tests run per kind: -r 2 is refused by the run (RunRefusal).
    FlagOption("--per-kind", AUTOMATIC_MODES | MODE_ONE_TEST,
               "after the run, run each processor test once more on each\n"
               "kind of processor alone (big and little cores, speed\n"
               "classes); the results file is as without it",
               TakeFlag<&ConsoleOptions::perKind>)
        .RefusedWith("--per-kind needs -r 1, -r 3 or --test"),
    ValueOption("--rounds", "N", RUN_MODES,
                "run the sequence N times (2 to 100), each round every test once\n"
                "in a fresh random order; each figure is the mean of its N runs",
                TakeRounds)
        .RefusedWith("--rounds needs a sequence: -r 1, 2 or 3, or the screen"),
    ValueOption("--seed", "S", RUN_MODES,
                "the rounds' order from S (a whole number), to repeat a run's\n"
                "order; without it a fresh seed, kept in the evidence",
                TakeSeed)
        .RefusedWith("--seed goes with --rounds or --until-stable"),
    OptionalValueOption("--until-stable", "[PERCENT]", RUN_MODES,
                        "add rounds while a test's 95% interval for its median reaches\n"
                        "farther than PERCENT (default 2) from it; a test that is\n"
                        "pinned down leaves the later rounds",
                        TakeStablePercent)
        .RefusedWith("--until-stable needs a sequence: -r 1, 2 or 3, or the screen"),
    ValueOption("--budget", "MINUTES", RUN_MODES,
                "the time --until-stable may take (default: ten plain passes of\n"
                "the sequence); no run starts after it",
                TakeBudget)
        .RefusedWith("--budget goes with --until-stable"),
    ValueOption("--verify", "FILE", MODE_VERIFY, "check the checksum of a results file",
                TakeFlagAndText<&ConsoleOptions::verify, &ConsoleOptions::verifyPath>)
        .OutOfSynopsis(),
    FlagOption("--compare", MODE_COMPARE,
               "compare two or more results files: the tests and Tresk scores side\n"
               "by side, ratios to the first file (above 1 is better)",
               TakeFlag<&ConsoleOptions::compare>),
    ValueOption("--report", "OUT", MODE_COMPARE, "write the results files as one self-contained HTML page",
                TakeText<&ConsoleOptions::reportPath>)
        .ShownAs("OUT.html"),
    FlagOption("--help", EVERY_MODE, "show this text", TakeFlag<&ConsoleOptions::help>).OutOfSynopsis(),
    FlagOption("--version", EVERY_MODE, "show the program version", TakeFlag<&ConsoleOptions::version>).OutOfSynopsis(),
    ValueOption("--soak", "MINUTES", MODE_SOAK,
                "run one processor test (--test NAME; default simd) back to\n"
                "back for 1 to 120 minutes and say when and why it slowed; the\n"
                "runs and each second's clock and heat go to a signed\n"
                "SOAK_<time stamp>.json where results go; --report draws it",
                TakeSoakMinutes)
        .OutOfSynopsis(),
};
// Counted from the table, so a new row needs no second edit.
const size_t CONSOLE_OPTION_COUNT = std::size(CONSOLE_OPTIONS);

namespace {

// A mode's own reason for refusing every option it does not take; modes
// without one refuse with the option's reason.
struct ModeRefusalRow {
    // A single mode bit, compared for equality and not as a set.
    ConsoleMode mode;
    const char* refusal;
};
// ModeRefusal returns the texts for --verify and for the comparison without testing them for null,
// so those two rows must stay.
const ModeRefusalRow MODE_REFUSALS[] = {
    {MODE_VERIFY, "--verify takes no other options"},
    {MODE_COMPARE, "--compare and --report take results files only"},
    {MODE_ONE_TEST, "--test runs alone: no -r, no --submit"},
};

// A soak refuses every option it does not take by naming it.
const char SOAK_REFUSAL[] = "--soak does not go with ";

// The usage text's lines: after the lead, the options its modes take.
struct UsageLine {
    // Printed straight after the program's name; an empty lead adds no word. The option it names
    // is left out of the bracketed ones on that line, see IsLeadOf.
    const char* lead;
    unsigned modes;
};
// Printed in this order. The two comparison lines share one mode, so each shows the other's option
// in brackets. The last has no mode bits and so lists no options.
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
// Together with the indent of 2, this starts the help texts at column 17, counted from 0. Longer
// spellings push only their own first line to the right.
const size_t HELP_SPELLING_WIDTH = 15;
const std::string HELP_INDENT = "  ";

// The fixed refusal of a mode, or nullptr for the modes that word it by the option, such as a soak
// or an automatic run.
const char* ModeText(ConsoleMode mode) {
    for (const ModeRefusalRow& row : MODE_REFUSALS) {
        if (row.mode == mode) return row.refusal;
    }
    return nullptr;
}

// One shared bit is enough. With a single mode this asks whether the mode takes the option; with a
// usage line's set, whether at least one of its modes does.
bool Takes(const ConsoleOptionRow& row, unsigned modes) { return (row.modes & modes) != 0; }

std::string ShortSpelling(char letter) { return std::string("-") + letter; }

// How the option is shown in a usage line: "[-d 1-4]", "[--out DIR]".
std::string SynopsisWord(const ConsoleOptionRow& row) {
    if (row.shortLetter != 0) {
        return "[" + ShortSpelling(row.shortLetter) + " " + std::to_string(row.lowest) + "-" +
               std::to_string(row.highest) + "]";
    }
    // The null test must come before the look at the first character, as long rows may have no
    // form at all.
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
    // Compares the start of the lead with the whole option name. A lead shorter than the name, the
    // empty one included, does not match.
    return row.longName != nullptr && lead.compare(0, std::string(row.longName).size(), row.longName) == 0;
}

// Words joined by spaces, lines broken before a word that would pass the
// usage width, continuation lines indented.
std::string Wrapped(const std::string& first, const std::vector<std::string>& words) {
    std::string text = first;
    size_t lineStart = 0;
    for (const std::string& word : words) {
        // The 1 is the space before the word. A line of 70 characters takes a word of 9, making
        // exactly 80, but breaks before one of 10. A word is never split, so one too long for the
        // width still gets a line to itself.
        if (text.size() - lineStart + 1 + word.size() > USAGE_WIDTH) {
            text += "\n";
            // Taken after the line break, so the next length counts the indent but not the break.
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
    // The lead is wrapped as one word, so "--compare FILE FILE..." is not torn apart.
    if (*line.lead != '\0') words.push_back(line.lead);
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        // Short options have no synopsisForm and are shown by their range, so a missing form hides
        // only long ones.
        if (row.synopsisForm == nullptr && row.shortLetter == 0) continue;
        // An option that a mode merely tolerates is accepted there but not advertised: --out is
        // missing from the --test line.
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
        // Breaks as in Wrapped, at 80 columns, but here the indent of the caller starts every
        // line, the first one too.
        if (names.size() - lineStart + name.size() + 1 > width) {
            names += "\n";
            lineStart = names.size();
            // A line that holds only its indent gets no separating space, so the names line up
            // under each other.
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
    // Pads to the column, with at least one space after the spelling. "--wait-idle S" has 13
    // characters and is filled to 15; "--budget MINUTES" has 16 and becomes 17, so its text starts
    // two columns later.
    spelling.resize(std::max(HELP_SPELLING_WIDTH, spelling.size() + 1), ' ');
    std::string lines = HELP_INDENT + spelling;
    for (char c : std::string(row.help)) {
        lines += c;
        if (c == '\n') lines += textColumn;
    }
    lines += "\n";
    // The help of --test ends in "one of:", and the names follow it, drawn from the test catalog
    // so that they match it.
    if (row.longName != nullptr && std::string(row.longName) == "--test") lines += TestNameList(textColumn) + "\n";
    return lines;
}

// The short option letters among the words (every other word from the first).
std::vector<char> ShortLettersGiven(const ConsoleOptions& options) {
    std::vector<char> letters;
    // The first word is the program's name, then letters and values take turns: in "-d 2 -i 5" the
    // words 1 and 3 are looked at, giving d and i. A value that happens to look like an option is
    // skipped this way.
    for (size_t i = 1; i < options.shortWords.size(); i += 2) {
        const std::string& word = options.shortWords[i];
        if (word.size() == 2 && word[0] == '-') letters.push_back(static_cast<char>(std::tolower(word[1])));
    }
    return letters;
}

bool Given(const ConsoleOptionRow& row, const ConsoleOptions& options) {
    // Long options are known from what the parser noted, short ones from the collected words. The
    // parser relies on the first part to find repeats, and asks before it notes the option.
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

// Only the full name matches, in the same case; shortened names are unknown options.
const ConsoleOptionRow* FindLongOption(const std::string& name) {
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (row.longName != nullptr && name == row.longName) return &row;
    }
    return nullptr;
}

const ConsoleOptionRow* FindShortOption(char letter) {
    // The table holds lower-case letters, so -D and -d find the same row.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    for (const ConsoleOptionRow& row : CONSOLE_OPTIONS) {
        if (row.shortLetter != 0 && row.shortLetter == lower) return &row;
    }
    return nullptr;
}

namespace {

// A word that can only be an optional value: digits with at most one point.
bool LooksLikeNumber(const std::string& word) {
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])) &&
           word.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

bool ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options, std::string& error) {
    // Keeps the program's name as the first entry, so the other words count from 1. An empty
    // argument list leaves shortWords empty.
    options.shortWords.assign(argv, argv + (argc > 0 ? 1 : 0));
    for (int i = 1; i < argc; i++) {
        std::string word = argv[i];
        // A lone "-" or a word like "-d" is not a long option and is only collected. A bare "--"
        // does go on, and is refused as unknown.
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
        bool optionalValue = row->value == OptionValue::OptionalNumber;
        std::string value;
        // Shorter than the word means there was an equals sign. The split is at the first one, so
        // "--out=a=b" gives the value "a=b".
        if (name.size() < word.size()) {
            if (!takesValue) {
                error = "option '" + name + "' takes no value";
                return false;
            }
            value = word.substr(name.size() + 1);
        } else if (optionalValue) {
            // The next word is taken only if it starts with a digit and holds nothing but digits
            // and points. `--until-stable 5 -r 3` uses the 5, while `--until-stable -r 3` leaves
            // -r to be read as an option.
            if (i + 1 < argc && LooksLikeNumber(argv[i + 1])) value = argv[++i];
        } else if (takesValue) {
            if (i + 1 >= argc) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            // Taken whatever it looks like, which lets "-" stand for standard output after --json;
            // a following option would be swallowed as the value in the same way.
            value = argv[++i];
        }
        // Refuses "--out=" and an empty word after --out. An optional value may be empty:
        // "--until-stable=" means the default.
        if (takesValue && !optionalValue && value.empty()) {
            error = "option '" + name + "' needs a value";
            return false;
        }
        // A second value would silently replace the first (two --json files).
        if (Given(*row, options)) {
            error = "option '" + name + "' given twice";
            return false;
        }
        options.longGiven.push_back(row->longName);
        // The setter words its own error. Options read before it stay set, so after false the
        // whole of `options` is to be dropped.
        if (!row->take(value, options, error)) return false;
    }
    return true;
}

// The order settles which option wins when several are given. It reads autoRun, which the parser
// does not fill: the value of -r must have been applied before. The mode chosen may still not suit
// the other options; that is for ModeRefusal to find.
ConsoleMode ModeOf(const ConsoleOptions& options, int argc, bool terminal) {
    if (options.help || options.version) return MODE_INFO;
    if (options.verify) return MODE_VERIFY;
    // Before the single test, because --soak may come with --test to name what it runs.
    if (options.soakMinutes > 0) return MODE_SOAK;
    if (options.compare || !options.reportPath.empty()) return MODE_COMPARE;
    // Without arguments none of the tests above can hold, so this concerns only a bare start with
    // no terminal.
    if (argc <= 1 && !terminal) return MODE_ENTRY_POINT;
    // Before the automatic modes, so `--test NAME -r 3` counts as a single test and is then
    // refused because of -r.
    if (options.runOneTest) return MODE_ONE_TEST;
    if (options.autoRun == AUTO_RUN_ALL) return MODE_AUTOMATIC_ALL;
    if (options.autoRun != NO_AUTO_RUN) return MODE_AUTOMATIC;
    return MODE_INTERACTIVE;
}

// Returns why the options don't fit the mode, or "" when they do. The cases run from the strictest
// mode to the general one, and the option's own reason is used only when the mode has none.
std::string ModeRefusal(const ConsoleOptions& options, ConsoleMode mode) {
    const ConsoleOptionRow* refused = RowRefusedIn(options, mode);
    const char* modeText = ModeText(mode);
    bool otherWords = options.shortWords.size() > 1;
    // --verify takes nothing else at all.
    if (mode == MODE_VERIFY && (refused != nullptr || otherWords)) return modeText;
    // Only long options are judged by the table here. The other words are files, so what looks
    // like a short letter is left to the loop below, which quotes the word itself.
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
    // The spelling includes the value's name: -i with --soak gives "--soak does not go with -i N".
    if (mode == MODE_SOAK) return SOAK_REFUSAL + HelpSpelling(*refused);
    if (modeText != nullptr) return modeText;
    // With `-r 1 --submit` this is the row's own text, that --submit needs -r 3. The general
    // wording serves rows without one.
    return refused->refusal != nullptr ? refused->refusal : "option '" + HelpSpelling(*refused) + "' does not go here";
}

std::string UsageText(const std::string& program) {
    std::string text;
    for (const UsageLine& line : USAGE_LINES) {
        // The seven spaces are as wide as "Usage: ", so the program's name lines up on every line.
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
