/*
 * Feeds short command lines to SetParameters and compares its return value, three Baseline fields
 * and the auto-run value with a table of expected results. Each table row becomes one run of the
 * parameterized test, which builds an argv from the row and starts with a fresh Baseline. Refused
 * command lines have their outputs checked too, so the table also pins down what a failed parse
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/ShortOptions.h"

namespace {

struct CommandLineCase {
    std::vector<std::string> words;  // options after the program name
    // Decides when -p asks for too many processes: with 4 here, "-p 8" expects duration 20 but "-p
    // 4" keeps 6.
    int logicalProcessors;           // mNumTestProcesses before parsing
    bool accepted;
    // This and the fields below are expected after the call, even when accepted is false.
    int processes;
    int duration;
    int iterations;
    int autoRun;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandLineCase. A failing row then shows as, say, "ombrix -p 8 -d 1".
void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << "ombrix";
    for (const std::string& word : c.words) *out << ' ' << word;
}

class SetParametersTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(SetParametersTest, AppliesOptionsLeftToRight) {
    const CommandLineCase& c = GetParam();
    std::vector<std::string> storage = {"ombrix"};
    storage.insert(storage.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // The pointers aim into storage, so it must not grow or change after this loop. Iterating by
    // reference matters: a copy would leave them dangling.
    for (std::string& word : storage) argv.push_back(&word[0]);

    Baseline b;
    b.mNumTestProcesses = c.logicalProcessors;
    int autoRun = NO_AUTO_RUN;
    EXPECT_EQ(SetParameters(static_cast<int>(argv.size()), argv.data(), b, autoRun), c.accepted);
    EXPECT_EQ(b.mNumTestProcesses, c.processes);
    EXPECT_EQ(b.mTestDuration, c.duration);
    EXPECT_EQ(b.mTestIterations, c.iterations);
    EXPECT_EQ(autoRun, c.autoRun);
}

// Rows fill CommandLineCase by position, so a new field must go last or every row shifts.
// Durations for -d 1, 3 and 4 are 3, 10 and 20. "-p 8 -p 2" still expects 20: lowering the count
// later doesn't undo the longer duration.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SetParametersTest,
    ::testing::Values(
        CommandLineCase{{}, 4, true, 4, 6, 1, 0}, CommandLineCase{{"-d", "1"}, 4, true, 4, 3, 1, 0},
        CommandLineCase{{"-D", "4"}, 4, true, 4, 20, 1, 0}, CommandLineCase{{"-d", "5"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-d", "0"}, 4, false, 4, 6, 1, 0}, CommandLineCase{{"-d", "x"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-d", "4x"}, 4, true, 4, 20, 1, 0},
        CommandLineCase{{"-d", "99999999999"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-i", "100"}, 4, true, 4, 6, 100, 0}, CommandLineCase{{"-i", "101"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-I", "0"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-p", "8", "-d", "1"}, 4, true, 8, 20, 1, 0},
        CommandLineCase{{"-p", "4", "-d", "1"}, 4, true, 4, 3, 1, 0}, CommandLineCase{{"-p", "2"}, 4, true, 2, 6, 1, 0},
        CommandLineCase{{"-p", "8", "-p", "2"}, 4, true, 2, 20, 1, 0},
        CommandLineCase{{"-p", "257"}, 4, false, 4, 6, 1, 0}, CommandLineCase{{"-P", "256"}, 4, true, 256, 20, 1, 0},
        CommandLineCase{{"-r", "3"}, 4, true, 4, 6, 1, 3}, CommandLineCase{{"-R", "1"}, 4, true, 4, 6, 1, 1},
        CommandLineCase{{"-r", "4"}, 4, false, 4, 6, 1, 0}, CommandLineCase{{"-d"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-dd", "1"}, 4, false, 4, 6, 1, 0}, CommandLineCase{{"d1", "1"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-q", "1"}, 4, false, 4, 6, 1, 0},
        CommandLineCase{{"-d", "2", "-q", "1"}, 4, false, 4, 6, 1, 0},
        // An earlier -p's very-long duration is not applied when a later word is refused.
        CommandLineCase{{"-p", "8", "-d", "1", "-x", "1"}, 4, false, 8, 3, 1, 0},
        // Nine words (four pairs) are processed; ten are refused before any is applied.
        CommandLineCase{{"-d", "1", "-i", "2", "-r", "1", "-d", "3"}, 4, true, 4, 10, 2, 1},
        CommandLineCase{{"-d", "1", "-i", "2", "-r", "1", "-d", "3", "-x"}, 4, false, 4, 6, 1, 0}));

}  // namespace
