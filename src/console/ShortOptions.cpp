#include "console/ShortOptions.h"

#include <stdexcept>
#include <string>

namespace {

// -d values 1..4 name the four durations.
const int DURATION_BY_CHOICE[] = {TEST_DURATION_SHORT, TEST_DURATION_MEDIUM, TEST_DURATION_LONG,
                                  TEST_DURATION_VERY_LONG};

// Four option-value pairs and the program name fit; more is refused outright.
const int MAX_COMMAND_WORDS = 9;

bool ParseValue(const char* word, int& value) {
    try {
        value = std::stoi(word, nullptr, 10);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun) {
    std::string refusal;
    return SetParameters(argc, argv, b, autoRun, refusal);
}

bool SetParameters(int argc, char** argv, Baseline& b, int& autoRun, std::string& refusal) {
    if (argc > MAX_COMMAND_WORDS) {
        refusal = "too many options: '" + std::string(argv[MAX_COMMAND_WORDS]) + "' and after";
        return false;
    }

    // More processes than logical processors need the longest duration for
    // the workers to settle; applied only once the whole line is accepted.
    bool set_very_long = false;
    int i = 1;
    while (i < argc) {
        std::string option = argv[i];
        i++;
        if (option.size() != 2 || option[0] != '-' || std::string("pPdDiIrR").find(option[1]) == std::string::npos) {
            refusal = "unknown option '" + option + "'";
            return false;
        }
        if (i == argc) {
            refusal = "option '" + option + "' needs a value";
            return false;
        }
        int value = 0;
        refusal = "value '" + std::string(argv[i]) + "' of option '" + option + "' not accepted";
        if (!ParseValue(argv[i], value)) return false;
        i++;

        switch (option[1]) {
        case 'p':
        case 'P':
            if (value < 1 || value > MAX_TEST_WORKERS) return false;
            if (b.mNumTestProcesses < value) set_very_long = true;
            b.mNumTestProcesses = value;
            break;
        case 'd':
        case 'D':
            if (value < 1 || value > 4) return false;
            b.mTestDuration = DURATION_BY_CHOICE[value - 1];
            break;
        case 'i':
        case 'I':
            if (value < 1 || value > 100) return false;
            b.mTestIterations = value;
            break;
        case 'r':
        case 'R':
            if (value < AUTO_RUN_CPU || value > AUTO_RUN_ALL) return false;
            autoRun = value;
            break;
        default:
            return false;
        }
    }
    if (set_very_long) b.mTestDuration = TEST_DURATION_VERY_LONG;
    refusal.clear();
    return true;
}
