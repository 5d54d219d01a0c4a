/*
 * Applies option-value pairs from the command line to the run settings, stopping with a reason at
 * the first word refused. SetParameters loads the settings from the record, passes them through
 * ApplyShortOptions and writes them back whatever the outcome. Option rows supply the accepted
 * range and the setter.
 */
#include "console/ShortOptions.h"

#include <stdexcept>

namespace {

// Four option-value pairs and the program name fit; more is refused outright.
const size_t MAX_COMMAND_WORDS = 9;

// std::stoi throws both for a word without a number and for one too large for int; either way
// value keeps what it held.
bool ParseValue(const std::string& word, int& value) {
    try {
        value = std::stoi(word, nullptr, 10);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The row of a word such as "-d" or "-D"; nullptr for anything else.
const ConsoleOptionRow* ShortRow(const std::string& word) {
    if (word.size() != 2 || word[0] != '-') return nullptr;
    return FindShortOption(word[1]);
}

}  // namespace

bool ApplyShortOptions(const std::vector<std::string>& words, RunSettings& settings, std::string& refusal) {
    // Index MAX_COMMAND_WORDS is the first word over the limit, so it exists whenever this branch
    // is taken.
    if (words.size() > MAX_COMMAND_WORDS) {
        refusal = "too many options: '" + words[MAX_COMMAND_WORDS] + "' and after";
        return false;
    }
    for (size_t i = 1; i < words.size(); i += 2) {
        const std::string& option = words[i];
        const ConsoleOptionRow* row = ShortRow(option);
        if (row == nullptr) {
            refusal = "unknown option '" + option + "'";
            return false;
        }
        // Has to come before words[i + 1] is read: with a program name and "-d" alone, i is 1 and
        // the size is 2.
        if (i + 1 == words.size()) {
            refusal = "option '" + option + "' needs a value";
            return false;
        }
        int value = 0;
        if (!ParseValue(words[i + 1], value) || value < row->lowest || value > row->highest) {
            refusal = "value '" + words[i + 1] + "' of option '" + option + "' not accepted";
            return false;
        }
        row->set(value, settings);
    }
    // Applied after the loop so that it wins over a duration option wherever that stood on the
    // line.
    if (settings.veryLong) settings.duration = TEST_DURATION_VERY_LONG;
    refusal.clear();
    return true;
}

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun) {
    std::string refusal;
    return SetParameters(argc, argv, b, autoRun, refusal);
}

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun, std::string& refusal) {
    // A zero or negative argc gives an empty list, which is accepted and changes no setting by
    // option.
    std::vector<std::string> words(argv, argv + (argc > 0 ? argc : 0));
    RunSettings settings{b.mNumTestProcesses, b.mTestDuration, b.mTestIterations, autoRun};
    bool accepted = ApplyShortOptions(words, settings, refusal);
    // What came before a refused word stays applied.
    b.mNumTestProcesses = settings.processes;
    b.mTestDuration = settings.duration;
    b.mTestIterations = settings.iterations;
    autoRun = settings.autoRun;
    return accepted;
}
