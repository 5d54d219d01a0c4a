/*
 * Judges a parsed results record and returns the first fault as one line naming the key.
 * ResultsProblem runs its checks in turn: time stamp, process count, the figures of the
 * catalogue's tests and groups, then the machine description. The machine checks walk tables that
 * pair a key with a member pointer and limits, so a new field of a known type needs only a new
 * row. TextProblem lies outside the anonymous namespace because the evidence check calls it too.
 * Nothing is kept between calls.
 */
#include "server/registration/ResultsValidation.h"

#include <cmath>

#include "common/TextCheck.h"
#include "results/TestCatalog.h"

namespace {

// No figure of any test comes near this; a larger one is a forged file.
const double LARGEST_FIGURE = 1e12;
const size_t LONGEST_TEXT = 256;

struct IntegerRange {
    const char* key;
    long MachineDescription::*field;
    long lowest;
    long highest;
};

struct WholeNumberRange {
    const char* key;
    int MachineDescription::*field;
    int lowest;
    int highest;
};

// Both bounds are allowed values: sockets and frequency may be 0, while 0 cores or logicals are
// refused.
const WholeNumberRange MACHINE_COUNTS[] = {
    {"NumSockets", &MachineDescription::numSockets, 0, 1024},
    {"NumCores", &MachineDescription::numCores, 1, 65536},
    {"NumLogicals", &MachineDescription::numLogicals, 1, 65536},
    {"CPUFrequency", &MachineDescription::cpuFrequency, 0, 100000},
};

const IntegerRange MACHINE_SIZES[] = {
    {"Memory", &MachineDescription::memory, 0, 1L << 40},
};

struct TextField {
    const char* key;
    std::string MachineDescription::*field;
};

const TextField MACHINE_TEXTS[] = {
    {"Processor", &MachineDescription::processor}, {"Manufacturer", &MachineDescription::manufacturer},
    {"Device", &MachineDescription::device},       {"OSName", &MachineDescription::os},
    {"Kernel", &MachineDescription::kernel},       {"oxArchitecture", &MachineDescription::architecture},
};

bool IsFigure(double value) { return std::isfinite(value) && value >= 0 && value <= LARGEST_FIGURE; }

std::string FigureProblem(const char* key, double value) {
    return IsFigure(value) ? std::string() : std::string(key) + " is not a figure a run can give";
}

// Takes long so that the int fields and the long field both fit; both ends are included.
bool InRange(long value, long lowest, long highest) { return value >= lowest && value <= highest; }

const int DAYS_IN_MONTH[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// `month` must be 1 to 12, as it indexes the table. 2024 divides by 4 and not by 100, so February
// gets 28 + 1 = 29 days; 2100 divides by 100 but not by 400 and gets 28.
int DaysIn(uint64_t year, int month) {
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return DAYS_IN_MONTH[month - 1] + (month == 2 && leap ? 1 : 0);
}

// YYYYMMDDhhmmss with every part in its range and a day its month has.
bool IsTimeStamp(uint64_t stamp) {
    // Digit pairs are cut off from the right: 20240229123456 gives second 56, minute 34, hour 12,
    // day 29, month 2 and year 2024.
    int second = stamp % 100, minute = stamp / 100 % 100, hour = stamp / 10000 % 100;
    int day = stamp / 1000000 % 100, month = stamp / 100000000 % 100;
    uint64_t year = stamp / 10000000000ULL;
    // The month is tested before DaysIn is reached, since DaysIn indexes its table with it.
    return year >= 2000 && year <= 2199 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month) &&
           hour < 24 && minute < 60 && second < 60;
}

std::string ResultFiguresProblem(const StoredResults& results) {
    for (const TestDescriptor& test : TEST_CATALOG) {
        std::string problem = FigureProblem(test.resultsKey, results.testResults[test.number]);
        const double* subResults = SubResultsOf(results, test.number);
        // A bad main figure keeps this loop from starting, so the test's own key is the one
        // reported. Each value is read at its descriptor's slot, not at k.
        for (int k = 0; problem.empty() && k < test.subResultCount; k++) {
            problem = FigureProblem(test.subResults[k].resultsKey, subResults[test.subResults[k].slot]);
        }
        if (!problem.empty()) return problem;
    }
    for (const TestGroupDescriptor& group : TEST_GROUPS) {
        std::string problem = FigureProblem(group.resultsKey, GroupScore(results, group.number));
        if (!problem.empty()) return problem;
    }
    return std::string();
}

std::string MachineProblem(const MachineDescription& machine) {
    for (const WholeNumberRange& range : MACHINE_COUNTS) {
        if (!InRange(machine.*(range.field), range.lowest, range.highest)) {
            return std::string(range.key) + " is out of range";
        }
    }
    for (const IntegerRange& range : MACHINE_SIZES) {
        if (!InRange(machine.*(range.field), range.lowest, range.highest)) {
            return std::string(range.key) + " is out of range";
        }
    }
    for (const TextField& text : MACHINE_TEXTS) {
        std::string problem = TextProblem(text.key, machine.*(text.field), LONGEST_TEXT);
        if (!problem.empty()) return problem;
    }
    return std::string();
}

}  // namespace

std::string TextProblem(const char* key, const std::string& text, size_t longest) {
    switch (CheckText(text)) {
    case TextFault::NotUtf8:
        return std::string(key) + " is not UTF-8 text";
    case TextFault::ForbiddenCharacter:
        return std::string(key) +
               " holds a control character, a line or paragraph separator, a direction mark or a byte-order mark";
    case TextFault::None:
        break;
    }
    // Counted only once the text is known to be UTF-8, and in characters rather than bytes;
    // exactly `longest` characters still pass.
    if (CharacterCount(text) > longest) {
        return std::string(key) + " is longer than " + std::to_string(longest) + " characters";
    }
    return std::string();
}

std::string ResultsProblem(const StoredResults& results) {
    if (!IsTimeStamp(results.timeStamp)) return "TimeStamp is not a date and time";
    if (!InRange(results.numTestProcesses, 1, 256)) return "NumTestProcesses is out of range";
    std::string problem = ResultFiguresProblem(results);
    return problem.empty() ? MachineProblem(results.machine) : problem;
}
