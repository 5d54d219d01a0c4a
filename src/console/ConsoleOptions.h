#pragma once
// The command line of the console run, declared once: CONSOLE_OPTIONS holds
// one row per option with its short and long spelling, the rule its value
// follows, the modes that accept it and its help text. Parsing, the usage
// text and the refusals of options that do not go together are all read
// from the rows. The short options' values are applied to the record by
// SetParameters (ShortOptions.h), which reads the same rows.

#include <cstdint>
#include <string>
#include <vector>

#include "sysinfo/CpuList.h"

// What a console run does, chosen from the options given (see ModeOf).
enum ConsoleMode : unsigned {
    MODE_INTERACTIVE = 1u << 0,    // the status screen and its keys
    MODE_AUTOMATIC = 1u << 1,      // -r 1 or 2: one group of tests, saved, then exit
    MODE_AUTOMATIC_ALL = 1u << 2,  // -r 3: all tests, saved (and submitted), then exit
    MODE_ONE_TEST = 1u << 3,       // --test NAME
    MODE_VERIFY = 1u << 4,         // --verify FILE
    MODE_COMPARE = 1u << 5,        // --compare and --report
    MODE_INFO = 1u << 6,           // --help, --version
    MODE_ENTRY_POINT = 1u << 7,    // no options and no terminal: the extended-instructions rate
    MODE_SOAK = 1u << 8,           // --soak MINUTES: one processor test back to back
};
const unsigned MODES_THAT_RUN_SEQUENCES = MODE_INTERACTIVE | MODE_AUTOMATIC | MODE_AUTOMATIC_ALL;

struct ConsoleOptions {
    bool help = false;
    bool version = false;
    bool submit = false;  // submit after an automatic run
    std::string resultsDirectory = ".";
    bool verify = false;
    std::string verifyPath;
    bool runOneTest = false;
    std::string testName;
    bool compare = false;    // compare the results files among the other words
    std::string reportPath;  // write an HTML report of those files here
    // --json FILE ("-": standard output): the evidence document of a run, or
    // with --compare or --report the comparison.
    std::string jsonPath;
    bool waitIdle = false;  // --wait-idle SECONDS given
    double waitIdleSeconds = 0;
    // --cpus LIST: the processors every test is confined to, as read (the
    // run checks them against the machine); empty when not given.
    std::string cpusText;
    CpuNumbers cpus;
    bool perKind = false;                 // --per-kind: each processor test again on each kind alone
    int rounds = 1;                       // --rounds N: the sequence N times, tests in a fresh order each round
    bool seedGiven = false;               // --seed S: the rounds' order from S
    uint64_t seed = 0;
    bool untilStable = false;             // --until-stable [PERCENT]: rounds until each median is pinned down
    double stablePercent = 0;
    bool budgetGiven = false;             // --budget MINUTES: the stopping rule's time
    double budgetMinutes = 0;
    int soakMinutes = 0;                  // --soak MINUTES; 0 when not given
    int autoRun = 0;                      // TEST_AUTORUN: -r's value once the short options are checked
    std::vector<std::string> longGiven;   // the long options on the command line, as spelled in the table
    std::vector<std::string> shortWords;  // program name and every other word
};

// The run settings the short options set, taken from the record and put
// back into it by SetParameters.
struct RunSettings {
    int processes;
    int duration;
    int iterations;
    int autoRun;
    bool veryLong = false;  // a -p above the processes before it asks for the longest duration
};

// How an option's value is read.
enum class OptionValue {
    None,         // a flag
    Text,         // any non-empty word
    WholeNumber,  // a whole number within [lowest, highest]
    // A number that may follow the option: the next word is its value when
    // it is one ("--until-stable 3"), "=" gives one always ("--until-stable=3"),
    // and without one the option takes the empty value.
    OptionalNumber,
};

// Takes a long option's value into the options; false with the reason.
using TakeOptionValue = bool (*)(const std::string& value, ConsoleOptions& options, std::string& error);
// Sets a short option's accepted value (within the row's range).
using SetRunSetting = void (*)(int value, RunSettings& settings);

// One option of the table. Rows are made by ShortOption, ValueOption and
// FlagOption (ConsoleOptions.cpp) and adjusted by the calls below, so each
// row names what sets it apart instead of filling every field by position.
struct ConsoleOptionRow {
    char shortLetter;          // '-d' (either case), or 0 for a long option
    const char* longName;      // "--out", or nullptr for a short option
    const char* valueName;     // "N", "DIR": how the value is named in the help, nullptr without one
    const char* synopsisForm;  // how the usage lines show its value: "DIR"; "" none; nullptr: not in them
    OptionValue value;
    int lowest;  // WholeNumber: the range accepted
    int highest;
    unsigned modes;        // the modes that accept it (ConsoleMode bits)
    unsigned toleratedIn;  // modes that accept it without a use for it: not shown in their usage line
    // Why it is refused in a mode that does not take it, when that mode
    // has no reason of its own; nullptr to use the mode's.
    const char* refusal;
    const char* help;  // its lines in the usage text; continuation lines start at the text column
    TakeOptionValue take;
    SetRunSetting set;

    // The usage lines show the value as `form` ("FILE|-" for --json FILE).
    constexpr ConsoleOptionRow ShownAs(const char* form) const {
        ConsoleOptionRow row = *this;
        row.synopsisForm = form;
        return row;
    }
    // Not in the usage lines: it leads its own line, or has none.
    constexpr ConsoleOptionRow OutOfSynopsis() const { return ShownAs(nullptr); }
    // Refused with `why` in the modes that do not take it.
    constexpr ConsoleOptionRow RefusedWith(const char* why) const {
        ConsoleOptionRow row = *this;
        row.refusal = why;
        return row;
    }
    // Accepted without a use in `quietModes`, and not shown in their usage line.
    constexpr ConsoleOptionRow ToleratedIn(unsigned quietModes) const {
        ConsoleOptionRow row = *this;
        row.toleratedIn = quietModes;
        return row;
    }
};

extern const ConsoleOptionRow CONSOLE_OPTIONS[];
extern const size_t CONSOLE_OPTION_COUNT;

// The row of a long option ("--out") or of a short option's letter (either
// case); nullptr when there is none.
const ConsoleOptionRow* FindLongOption(const std::string& name);
const ConsoleOptionRow* FindShortOption(char letter);

// Takes the long options out of the command line; the short options and
// files stay in shortWords. False with a one-line reason for a word refused
// or a long option given twice.
bool ParseConsoleOptions(int argc, char** argv, ConsoleOptions& options, std::string& error);

// The mode the options ask for: --help or --version first, then --verify,
// --soak, --compare or --report, --test, -r, and the screen. `terminal` tells
// whether standard output is one (no options and no terminal: the entry point).
ConsoleMode ModeOf(const ConsoleOptions& options, int argc, bool terminal);

// Why the options given cannot go with `mode`, or "". Checks the long
// options and, for --verify and --compare, the other words; the short
// options of the other modes are SetParameters' to check.
std::string ModeRefusal(const ConsoleOptions& options, ConsoleMode mode);

// Usage text for --help and for a refused command line.
std::string UsageText(const std::string& program);
// "Zorvath Ombrix Linux 10.1 build 1004" for --version.
std::string VersionText();
