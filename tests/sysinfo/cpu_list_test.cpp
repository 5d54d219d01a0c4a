// Processor lists read and checked as --cpus will take them, and a process
// confined to a set, with its children, on this machine's real processors.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sysinfo/Affinity.h"
#include "sysinfo/CpuList.h"

namespace {

TEST(CpuList, ReadsTheKernelsFormAndRefusesAnythingElseWithTheReason) {
    struct Case {
        const char* text;
        CpuNumbers cpus;
        const char* refusal;  // found in the refusal; "" when accepted
    };
    for (const Case& c : std::vector<Case>{
             {"0", {0}, ""},
             {"4-7", {4, 5, 6, 7}, ""},
             {"0,2,5", {0, 2, 5}, ""},
             {"0-1,3", {0, 1, 3}, ""},
             {"3,1,1-2\n", {1, 2, 3}, ""},
             {"007", {7}, ""},
             {"1023", {1023}, ""},
             {"", {}, "an empty part"},
             {"0,,2", {}, "an empty part"},
             {"1,", {}, "an empty part"},
             {"5-2", {}, "'5-2' is a reversed range"},
             {"1-", {}, "'1-' is neither a processor number nor a range"},
             {"-1", {}, "'-1' is neither"},
             {"1-2-3", {}, "'1-2-3' is neither"},
             {"0x1", {}, "'0x1' is neither"},
             // One rule for white space: ignored around numbers, commas and dashes, refused inside a number.
             {" 0", {0}, ""},
             {"0, 1", {0, 1}, ""},
             {"0 ,1", {0, 1}, ""},
             {"0 - 3 ,\t5", {0, 1, 2, 3, 5}, ""},
             {"0, ,1", {}, "an empty part"},
             {" ", {}, "an empty part"},
             {"1 2", {}, "'1 2' is neither"},
             {"1-2 3", {}, "'1-2 3' is neither"},
             {"+1", {}, "'+1' is neither"},
             {"1024", {}, "processor 1024 is beyond the largest possible processor number 1023"},
             {"0-99999999999999999999", {}, "beyond the largest possible"},
         }) {
        SCOPED_TRACE(c.text);
        CpuListParse parsed = ParseCpuList(c.text);
        EXPECT_EQ(parsed.cpus, c.cpus);
        if (*c.refusal == '\0') {
            EXPECT_EQ(parsed.refusal, "");
        } else {
            EXPECT_NE(parsed.refusal.find(c.refusal), std::string::npos) << parsed.refusal;
        }
    }
}

TEST(CpuList, WritesTheShortestList) {
    EXPECT_EQ(FormatCpuList({0, 1, 3}), "0-1,3");
    EXPECT_EQ(FormatCpuList({0, 2, 4, 5, 6}), "0,2,4-6");
    EXPECT_EQ(FormatCpuList({5}), "5");
    EXPECT_EQ(FormatCpuList({}), "");
}

TEST(CpuList, AChoiceIsCheckedAgainstTheProcessorsThatExistAreOnlineAndAllowed) {
    ProcessorSets sets = {{0, 1, 2, 3}, {0, 1, 2}, {0, 1}};
    struct Case {
        const char* text;
        const char* refusal;
    };
    for (const Case& c : std::vector<Case>{
             {"0-1", ""},
             {"7", "--cpus 7: processor 7 does not exist (this machine has 0-3)"},
             {"0,3", "--cpus 0,3: processor 3 is offline (online: 0-2)"},
             {"1-2", "--cpus 1-2: processor 2 is not allowed to this process (allowed: 0-1)"},
             {"1-0", "--cpus 1-0: '1-0' is a reversed range"},
         }) {
        SCOPED_TRACE(c.text);
        CpuListParse chosen = ChooseCpus("--cpus", c.text, sets);
        EXPECT_EQ(chosen.refusal, c.refusal);
        EXPECT_EQ(chosen.cpus.empty(), *c.refusal != '\0');
    }
    // Without a list of present processors the online ones are all there is.
    EXPECT_EQ(CheckCpus({4}, {{}, {0, 1}, {0, 1}}), "processor 4 does not exist (this machine has 0-1)");
}

// Runs `body` in a child and gives its exit status: the confining must not
// touch the test program itself.
int InChild(int (*body)()) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(Affinity, AConfinedProcessAndItsLaterChildrenRunOnlyOnTheSet) {
    AllowedCpus allowed = QueryAllowedCpus();
    ASSERT_EQ(allowed.problem, "");
    ASSERT_FALSE(allowed.cpus.empty());
    static int last;
    last = allowed.cpus.back();
    EXPECT_EQ(InChild([] {
                  if (!ConfineToCpus({last}).empty()) return 1;
                  if (QueryAllowedCpus().cpus != CpuNumbers{last}) return 2;
                  return InChild([] { return QueryAllowedCpus().cpus == CpuNumbers{last} ? 0 : 3; });
              }),
              0);
}

TEST(Affinity, ASetTheKernelRefusesComesBackAsItsReason) {
    // No machine this runs on has processor 1000 online.
    EXPECT_EQ(InChild([] { return ConfineToCpus({1000}).find("Invalid argument") != std::string::npos ? 0 : 1; }), 0);
    EXPECT_EQ(ConfineToCpus({}), "sched_setaffinity: no processor given");
    EXPECT_NE(ConfineToCpus({-1}).find("cannot be named"), std::string::npos);
}

}  // namespace
