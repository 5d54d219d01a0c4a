/*
 * Drives the console front end through whole command lines and checks the exit status, the text on
 * both output streams and what reached the collaborators. The fixture's Run builds an argument
 * vector and an environment of fakes, calls RunConsole and keeps the output in string streams for
 * the test to read. The fakes take their orders from the file-level `results` and leave their
 * records there, while scripted test runs live in fake::recorder(). SetUp resets both, so a test
 * that wants a second clean start resets them itself. Tests built on ChosenProcessors also touch
 * the real processor affinity of the test process, which has to be restored before they end.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "console/ConsoleModes.h"
#include "console/ConsoleRun.h"
#include "support/FakeSoakWatch.h"
#include "support/FakeSteps.h"
#include "support/SavedResults.h"
#include "support/ScratchDirectory.h"
#include "sysinfo/Affinity.h"

namespace {

// What the fake results file and submission saw.
struct ResultsLog {
    // Grows on failed saves too, since FakeSave records the path before it looks at
    // `saveSucceeds`. Its size also numbers the next file.
    std::vector<std::string> savedPaths;
    bool saveSucceeds = true;
    std::vector<std::string> submittedPaths;
    bool submitSucceeds = true;
    // Makes FakeSubmit return true yet leave DBId as it was: a half-complete reply that
    // SubmitResults has to report as a failure.
    bool replyWithoutDBId = false;
    bool configured = true;
    std::string checkedPath;
    int checkStatus = 0;
    // One entry longer than mTestResults: FakeSave appends mCpuTresk, so comparing two of these
    // vectors compares that figure as well.
    std::vector<double> savedResults;  // the record's results as saved
    // The worker count in the record at the moment of saving, which shows what --cpus and -p made
    // of the 4 that FixedMachine sets.
    int savedProcesses = 0;
    // Handed back by FixedMachine as the list of things that could not be read about the machine;
    // empty stands for a full description.
    std::vector<std::string> machineFailures;
};
// File-level because the fakes are plain functions with no object to carry state. Assigning a
// fresh ResultsLog puts them back to succeeding with nothing recorded.
ResultsLog results;

// Makes up a path and writes nothing to disk. `path` is set even when the save fails, which lets
// the console name the file it could not write.
bool FakeSave(Baseline& b, const std::string& directory, std::string& path, std::string& problem) {
    results.savedResults.assign(std::begin(b.mTestResults), std::end(b.mTestResults));
    results.savedResults.push_back(b.mCpuTresk);
    results.savedProcesses = b.mNumTestProcesses;
    // The slash is added without a look at how `directory` ends, so a directory handed over with
    // its trailing slash would give a double one in the path. The number comes from the saves so
    // far: BL_1.ox for the first, BL_2.ox for the second.
    path = directory + "/BL_" + std::to_string(results.savedPaths.size() + 1) + ".ox";
    results.savedPaths.push_back(path);
    if (!results.saveSucceeds) problem = "Failed to write baseline file: the reason";
    return results.saveSucceeds;
}
// A successful registration stores the numbers its reply carried, as the
// real one does: both, or (a reply without "DBId:") only the salt.
bool FakeSubmit(Baseline& b, const std::string& resultsPath, std::vector<std::string>& problems) {
    // Recorded before the outcome is decided, so a failed attempt still counts as one and an empty
    // list shows that nothing was tried.
    results.submittedPaths.push_back(resultsPath);
    // A failure returns before the record is touched: its DBId, salt and host stay as the caller
    // left them.
    if (!results.submitSucceeds) {
        problems.push_back("Couldn't connect to server");
        return false;
    }
    if (!results.replyWithoutDBId) b.DBId = 1001;
    b.filenameSalt = 42;
    b.mRegisteredWebHost = "results.example.test";
    return true;
}
bool FakeConfigured(std::string& reason) {
    if (!results.configured) reason = "settings refused: the reason";
    return results.configured;
}
// Leaves one known line on the output stream and returns the status the test chose, so that a test
// can see both pass through the console unchanged.
int FakeCheck(const std::string& path, std::ostream& out, std::ostream&) {
    results.checkedPath = path;
    out << "checked\n";
    return results.checkStatus;
}
double FakeEntryRate() { return 1234.5678; }
// Answers no for whatever descriptor it is asked about, so the plain-output paths are taken even
// when the tests are started from a terminal.
bool NoTerminal(int) { return false; }
// A fixed machine, so that what a run may do does not depend on this one.
int machineDescriptions = 0;
// Counts its calls, so a test can show that the machine was described once, or not at all for a
// refused command line. The 4 test processes are what a soak announces as "4 workers" when neither
// --cpus nor -p says otherwise.
std::vector<std::string> FixedMachine(Baseline& b) {
    machineDescriptions++;
    b.mProcessor = "Cortex-A9";
    b.mArchitecture = "armv7l";
    b.mNumCores = 4;
    b.mNumLogicals = 4;
    b.mNumTestProcesses = 4;
    b.mTimeStamp = 20261215;
    return results.machineFailures;
}

// A recorded machine's processors, every one of them allowed.
ProcessorSources RecordedMachine(const std::string& root) {
    return {root, [] {
                AllowedCpus allowed;
                // The bound is inclusive, so this list rules out no processor number up to the
                // largest one; which processors exist is left to the files under `root`.
                for (int cpu = 0; cpu <= LARGEST_CPU_NUMBER; cpu++) allowed.cpus.push_back(cpu);
                return allowed;
            }};
}
// This recording has processors 0 and 1, so `--cpus 7` is refused with "this machine has 0-1"
// whatever host the tests run on.
ProcessorSources RecordedVirtualMachine() {
    return RecordedMachine(std::string(OMBRIX_FIXTURES) + "/sysinfo/kinds/x86-vm-epyc");
}

// Stand-in probes: processor 1 runs the probe 25% faster than processor 0
// (or as fast, when `twoClasses` is false).
SpeedProbes TwoSpeeds(bool twoClasses) {
    // `twoClasses` is captured by value because the probe is called long after TwoSpeeds has
    // returned.
    return {[twoClasses](int cpu) {
                ProcessorSpeed speed;
                speed.cpu = cpu;
                // 3954 / 3159 is about 1.25. Seen from the faster side, 3159 / 3954 is about 0.80,
                // which is the "80% speed" the per-kind table prints for processor 0.
                speed.medianMops = cpu == 1 && twoClasses ? 3954 : 3159;
                return speed;
            },
            [](int cpu) {
                MemorySpeed speed;
                speed.cpu = cpu;
                // The memory figures are the same for both processors, so any split into classes
                // comes from the processor probe alone.
                speed.medianReadMBps = 10000;
                speed.medianNsPerLoad = 100;
                return speed;
            }};
}

// Gives each test its own fakes, results directory and output streams. A test sets the members
// below before it calls Run, which reads them when it builds the environment.
class ConsoleRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recorder and `results` outlive a single test, so without this reset the scripts,
        // calls and saved paths of one test would show up in the next.
        fake::Reset();
        results = ResultsLog();
        machineDescriptions = 0;
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ombrix_console_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDirectory = pattern;
    }
    // rmdir removes only an empty directory. FakeSave writes no file, so a faked save leaves
    // nothing behind in it.
    void TearDown() override { rmdir(mDirectory.c_str()); }

    // Takes the command line without the program name and returns the exit status. It may be
    // called several times in one test: both streams are emptied first, so the text is that of the
    // last call, while `results` and the recorder go on accumulating.
    int Run(std::vector<std::string> words) {
        words.insert(words.begin(), "ombrix");
        std::vector<char*> argv;
        // These pointers lead into the strings of `words`. The program name is therefore inserted
        // before the loop: growing the vector afterwards could move the strings and leave the
        // pointers dangling.
        for (std::string& word : words) argv.push_back(&word[0]);
        mOut.str("");
        mErr.str("");
        // Filled by position, so the order here has to follow the order of the fields in
        // ConsoleEnvironment. The parts that differ between tests are set by name below.
        ConsoleEnvironment env{fake::Steps(), FakeSave,     FakeSubmit, FakeConfigured, FakeCheck, FakeEntryRate,
                               NoTerminal,    FixedMachine, &mOut,      &mErr,          false};
        env.processorSources = mProcessors;
        env.gatherEvidence = mGatherEvidence;
        env.speedProbes = mProbes;
        // Notes which processor the console chose for the sampler; an empty optional means it
        // chose none. The lambda uses `this`, which is fine as the environment does not outlive
        // Run.
        env.soakWatch = [this](std::optional<int> cpu) {
            mSamplerCpu = cpu;
            return std::make_unique<soak::FakeWatch>(mCannotSee);
        };
        // Has to come after the environment is built, since it replaces one step of the set that
        // fake::Steps() supplied. Other tests keep the fake runs that take next to no time.
        if (mPacedRuns) env.steps.runCpuTest = soak::PacedRun;
        // A new record for each call, so nothing carries over between two runs of one test. It is
        // gone when Run returns, and what a test wants to know about it has to be caught by the
        // fakes.
        Baseline record;
        return RunConsole(static_cast<int>(argv.size()), argv.data(), record, env);
    }

    std::string mDirectory;
    std::ostringstream mOut;
    std::ostringstream mErr;
    // The two-processor recording unless a test puts another in its place, as the kernel-refusal
    // test does with a directory it writes itself.
    ProcessorSources mProcessors = RecordedVirtualMachine();
    bool mGatherEvidence = false;
    // Two classes by default; PerKindOnProcessorsOfOneKindSaysSoAndAddsNothing switches to equal
    // speeds and back.
    SpeedProbes mProbes = TwoSpeeds(true);
    // Soaks: runs that take the fake clock's time, what the fake sampler
    // cannot see, and where the sampler was put.
    bool mPacedRuns = false;
    std::vector<std::string> mCannotSee;
    std::optional<int> mSamplerCpu;
};

// `reason` is matched as the start of the message, just after "ombrix: ". It may therefore stop
// early where the rest is the system's wording, as with '/proc', or repeats what a neighbouring
// case has already checked in full.
struct RefusedCase {
    std::vector<std::string> words;
    const char* reason;
};

// The cases sit on the edges of what is accepted: 86401 is one second over the longest idle wait,
// 121 one minute over the longest soak, and 1 and 101 lie just outside the 2 to 100 rounds. Others
// fix which complaint wins: after four options with values, a bare -p is reported as one option
// too many and not as lacking its value.
TEST_F(ConsoleRunTest, RefusedCommandLinesPrintUsageAndExitTwo) {
    // In the case with control characters, the escape, carriage return and newline bytes must come
    // out as visible text such as \x1b, so that a mistyped test name cannot drive the terminal it
    // is printed on. The one real newline expected there is the message's own, after the closing
    // quote.
    for (const RefusedCase& c : std::vector<RefusedCase>{
             {{"-x", "1"}, "unknown option '-x'"},
             {{"-d", "1", "-i", "2", "-r", "1", "-d", "3", "-p"}, "too many options: '-p' and after"},
             {{"-d", "1", "-p"}, "option '-p' needs a value"},
             {{"-d", "5"}, "value '5' of option '-d' not accepted"},
             {{"-i", "x1", "-r", "1"}, "value 'x1' of option '-i' not accepted"},
             {{"-p", "0"}, "value '0' of option '-p' not accepted"},
             {{"--test", "\x1b[2J\r\n"}, "unknown test '\\x1b[2J\\r\\n'\n"},
             {{"--verify", "f.ox", "--out", "."}, "--verify takes no other options"},
             {{"--bogus"}, "unknown option '--bogus'"},
             {{"--out"}, "option '--out' needs a value"},
             {{"--help=yes"}, "option '--help' takes no value"},
             {{"--test", "nosuch"}, "unknown test 'nosuch'"},
             {{"--test", "16"}, "unknown test '16'"},
             {{"--test", "0", "-r", "1"}, "--test runs alone"},
             {{"--submit"}, "--submit needs an automatic run of all tests (-r 3)"},
             {{"-r", "1", "--submit"}, "--submit needs an automatic run of all tests (-r 3)"},
             {{"-r", "2", "--submit"}, "--submit needs an automatic run of all tests (-r 3)"},
             {{"--verify", "f.ox", "-d", "1"}, "--verify takes no other options"},
             {{"-r", "1", "--out", "/nonexistent/dir"},
              "results directory '/nonexistent/dir': No such file or directory"},
             {{"-r", "1", "--out", "/dev/null"}, "results directory '/dev/null': Not a directory"},
             {{"-r", "1", "--out", "/proc"}, "results directory '/proc': "},  // even root cannot write there
             {{"-d", "1"}, "the interactive screen needs a terminal"},
             {{"--wait-idle", "soon", "-r", "1"}, "--wait-idle takes whole seconds from 0 to 86400, not 'soon'"},
             {{"--wait-idle", "-5", "-r", "1"}, "--wait-idle takes whole seconds"},
             {{"--wait-idle", "86401", "-r", "1"}, "--wait-idle takes whole seconds"},
             {{"--json"}, "option '--json' needs a value"},
             {{"--json", "-", "-d", "1"}, "--json needs an automatic run (-r 1, 2 or 3), --test or --soak"},
             {{"--verify", "f.ox", "--json", "-"}, "--verify takes no other options"},
             {{"--compare", "a.ox"}, "--compare needs two or more results files"},
             {{"--report", "r.html"}, "--report needs results files"},
             {{"--compare", "a.ox", "-d", "1"}, "--compare and --report take results files, not '-d'"},
             {{"--compare", "--test", "0", "a.ox", "b.ox"}, "--compare and --report take results files only"},
             {{"--cpus", "7", "-r", "1"}, "--cpus 7: processor 7 does not exist (this machine has 0-1)"},
             {{"--test", "0", "--cpus", "1-0"}, "--cpus 1-0: '1-0' is a reversed range"},
             {{"--cpus", "0,,1", "-r", "1"}, "--cpus 0,,1: an empty part in the list"},
             {{"--per-kind", "-r", "2"}, "--per-kind runs processor tests again"},
             {{"--per-kind", "--test", "latency"}, "--per-kind runs processor tests again"},
             {{"--per-kind", "-d", "1"}, "--per-kind needs -r 1, -r 3 or --test"},
             {{"--soak", "0"}, "--soak takes whole minutes from 1 to 120, not '0'"},
             {{"--soak", "121"}, "--soak takes whole minutes from 1 to 120, not '121'"},
             {{"--soak", "ten"}, "--soak takes whole minutes from 1 to 120, not 'ten'"},
             {{"--soak"}, "option '--soak' needs a value"},
             {{"--soak", "5", "-r", "1"}, "--soak does not go with -r N"},
             {{"--soak", "5", "-i", "3"}, "--soak does not go with -i N"},
             {{"--soak", "5", "--compare"}, "--soak does not go with --compare"},
             {{"--soak", "5", "--compare", "a.ox", "b.ox"}, "--soak does not go with --compare"},
             {{"--soak", "5", "--report", "r.html"}, "--soak does not go with --report OUT"},
             {{"--soak", "5", "--per-kind"}, "--soak does not go with --per-kind"},
             {{"--soak", "5", "--test", "latency"}, "--soak runs a processor test; Memory Latency is a memory test"},
             {{"--soak", "5", "--test", "nosuch"}, "unknown test 'nosuch'"},
             {{"--soak", "5", "--out", "/nonexistent/dir"}, "results directory '/nonexistent/dir': No such file"},
             {{"--rounds", "1", "-r", "1"}, "--rounds takes a whole number from 2 to 100, not '1'"},
             {{"--rounds", "101", "-r", "1"}, "--rounds takes a whole number from 2 to 100"},
             {{"--rounds", "3", "-i", "2", "-r", "1"}, "--rounds and -i do not go together"},
             {{"--until-stable", "-i", "3", "-r", "1"}, "--until-stable and -i do not go together"},
             {{"--rounds", "3", "--until-stable", "-r", "1"}, "--rounds and --until-stable do not go together"},
             {{"--rounds", "3", "--test", "0"}, "--test runs alone"},
             {{"--seed", "5", "-r", "1"}, "--seed goes with --rounds or --until-stable"},
             {{"--seed", "-5", "--rounds", "2", "-r", "1"}, "--seed takes a whole number"},
             {{"--budget", "10", "-r", "1"}, "--budget goes with --until-stable"},
             {{"--until-stable", "--budget", "0", "-r", "1"}, "--budget takes minutes above 0 and up to 1440"},
             {{"--until-stable=0", "-r", "1"}, "--until-stable takes a percentage above 0 and up to 50, not '0'"},
             {{"--until-stable", "51", "-r", "1"}, "--until-stable takes a percentage above 0 and up to 50"},
         }) {
        // Joined just to label a failure: the cases share one loop, and the label tells which
        // command line went wrong.
        std::string words;
        for (const std::string& w : c.words) words += w + " ";
        EXPECT_EQ(Run(c.words), USAGE_EXIT_STATUS) << words;
        EXPECT_EQ(mOut.str(), "") << words;
        // rfind with position 0 can match at the start alone, so this checks a prefix. The usage
        // text has to come after the reason, not before it.
        EXPECT_EQ(mErr.str().rfind(std::string("ombrix: ") + c.reason, 0), 0u) << words << "\n" << mErr.str();
        EXPECT_NE(mErr.str().find("Usage: ombrix"), std::string::npos) << words;
        // A refusal has to come before any work: no test step is called and, by the next check,
        // the machine is not even described.
        EXPECT_TRUE(fake::recorder().calls.empty()) << words;
        EXPECT_EQ(machineDescriptions, 0) << words << ": the machine was probed";
    }
}

// A soak on the fake clock: a line per run as each ends, the summary, the
// soak file where results files go and no results file, the summary as
// JSON, and what the sampler cannot see said once.
TEST_F(ConsoleRunTest, ASoakPrintsItsRunsAndSummaryAndWritesItsFile) {
    // A directory of its own in place of mDirectory, because a soak really writes its file and the
    // test lists what it finds.
    ScratchDirectory out;
    mPacedRuns = true;
    mCannotSee = {"no thermal zone: no temperature"};
    // Nine runs, three at 100 and six at 80. On the fake clock a run ends 7 s after the one before
    // it: the eighth ends at 0:56, still inside the minute, so a ninth starts and ends at 1:03.
    // That is why nine results are needed.
    fake::recorder().script[CPU_TEST_SIMD] = {fake::Adds(100), fake::Adds(100), fake::Adds(100), fake::Adds(80),
                                              fake::Adds(80), fake::Adds(80), fake::Adds(80), fake::Adds(80),
                                              fake::Adds(80)};
    EXPECT_EQ(Run({"--soak", "1", "-d", "1", "--out", out.Path()}), 0) << mErr.str();
    std::string text = mOut.str();
    EXPECT_EQ(text.rfind("run 1 at 0:07: 100 Million Matrices/s\nrun 2 at 0:14: 100 Million Matrices/s, 100% of the "
                         "first\n",
                         0),
              0u)
        << text;
    // The share is taken against the first run: 80 / 100 is 80%. The first run itself has nothing
    // to be compared with and prints no share.
    EXPECT_NE(text.find("run 9 at 1:03: 80.0 Million Matrices/s, 80% of the first\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Soak of Extended Instructions (NEON):\n  burst:            100 Million Matrices/s (the first "
                        "run)\n"),
              std::string::npos)
        << text;
    // Three full-speed runs of 7 s put the start of the slowdown at 21 s. With no clock reading to
    // go by, the verdict gives the loss and says that its cause is not known.
    EXPECT_NE(text.find("  verdict:          throttled after 21 s: sustained 80% of burst, clock not seen (no clock "
                        "could be read to tell why)\n"),
              std::string::npos)
        << text;
    std::vector<std::string> written = out.Entries();
    // Fatal, because the lines below index the first entry. Exactly one file also means that no
    // results file was written next to the soak file.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].rfind("SOAK_", 0), 0u);
    EXPECT_NE(text.find("Soak file saved to " + out.File(written[0]) + "\n"), std::string::npos) << text;
    EXPECT_TRUE(results.savedPaths.empty()) << "a soak saves no results file";
    EXPECT_EQ(fake::recorder().runsSoFar[CPU_TEST_SIMD], 9);
    EXPECT_EQ(machineDescriptions, 1);
    std::string err = mErr.str();
    // The announced 3 s is the nominal length of a run with -d 1, while the fake clock moves 7 s a
    // run. The two figures are independent here.
    EXPECT_EQ(err.find("Soak: Extended Instructions (NEON) for 1 min, runs of 3 s with 4 workers; Ctrl-C ends it "
                       "after the current run\n"),
              0u)
        << err;
    size_t said = err.find("ombrix: no thermal zone: no temperature\n");
    EXPECT_NE(said, std::string::npos) << err;
    // The search starts 20 characters on, which is inside the phrase just found, since "ombrix: "
    // takes the first 8. The first mention can no longer match and only a repeat would.
    EXPECT_EQ(err.find("no thermal zone", said + 20), std::string::npos) << "said once";
    EXPECT_EQ(mSamplerCpu, std::nullopt) << "the workers may use every processor";

}

// Leading digits are enough for -d, whereas 'x1', which begins with none, is refused for -i in the
// table above. The single machine description shows that the run went ahead.
TEST_F(ConsoleRunTest, ADurationWithTrailingLettersIsAccepted) {
    EXPECT_EQ(Run({"-d", "1x", "-r", "1", "--out", mDirectory}), 0) << mErr.str();
    EXPECT_EQ(machineDescriptions, 1);
}

TEST_F(ConsoleRunTest, HelpVersionAndVerify) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(mOut.str().rfind("Usage: ombrix", 0), 0u);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(mOut.str(), "Zorvath Ombrix Linux 10.1 build 1004\n");

    // The status of the check becomes the exit status as it is, so a script can tell the three
    // outcomes apart.
    for (int status : {0, 1, 2}) {
        results.checkStatus = status;
        EXPECT_EQ(Run({"--verify", "some/BL_1.ox"}), status);
        EXPECT_EQ(results.checkedPath, "some/BL_1.ox");
        EXPECT_EQ(mOut.str(), "checked\n");
    }
    EXPECT_TRUE(fake::recorder().calls.empty());
}

TEST_F(ConsoleRunTest, CompareNamesAFileItCannotUseAndWritesJson) {
    ScratchDirectory files;
    // One record saved under two names, so both files are valid and the refusals below can be
    // blamed on the second file alone.
    Baseline b = ScaledRecord(1.0);
    SaveRecord(b, files.File("a.ox"));
    SaveRecord(b, files.File("b.ox"));
    // A key written twice is refused, as the results service refuses it.
    std::string twice = ReadFileText(files.File("a.ox"));
    // Puts a second ME_WRITE line just before the real one. If the saved format lost that key,
    // find would return npos and insert would throw, so the test could not pass on an unchanged
    // file.
    twice.insert(twice.find("  ME_WRITE:"), "  ME_WRITE: 1\n");
    WriteFileText(files.File("twice.ox"), twice);
    const std::pair<std::string, std::string> refused[] = {
        {"/etc/passwd", "no checksum line"},
        {files.File("missing.ox"), "No such file or directory"},
        {files.File("twice.ox"), "the key 'ME_WRITE' appears twice"},
    };
    // The good file comes first, so the message has to name the file at fault and not simply the
    // first one given. One bad file also stops the whole comparison: nothing is printed on
    // standard output.
    for (const auto& [bad, reason] : refused) {
        EXPECT_EQ(Run({"--compare", files.File("a.ox"), bad}), USAGE_EXIT_STATUS);
        EXPECT_EQ(mOut.str(), "");
        EXPECT_EQ(mErr.str().find("ombrix: "), 0u) << mErr.str();
        EXPECT_NE(mErr.str().find("'" + bad + "'"), std::string::npos) << mErr.str();
        EXPECT_NE(mErr.str().find(reason), std::string::npos) << mErr.str();
    }

    // With "-" the JSON has standard output to itself, since a table beside it would make the
    // stream unreadable for a parser. With a file name, as in the next run, the table stays on
    // standard output and the JSON goes to the file.
    EXPECT_EQ(Run({"--compare", files.File("a.ox"), files.File("b.ox"), "--json", "-"}), 0);
    EXPECT_EQ(mOut.str().rfind("{", 0), 0u) << mOut.str();
    EXPECT_NE(mOut.str().find("\"geometric_means\""), std::string::npos);
    EXPECT_EQ(mOut.str().find("Geometric mean of the ratios"), std::string::npos) << "no table on a JSON output";

    EXPECT_EQ(Run({"--compare", files.File("a.ox"), files.File("b.ox"), "--json", files.File("c.json")}), 0);
    EXPECT_NE(mOut.str().find("Geometric mean of the ratios"), std::string::npos);
    EXPECT_NE(ReadFileText(files.File("c.json")).find("\"rows\""), std::string::npos);
    EXPECT_TRUE(fake::recorder().calls.empty());
}

TEST_F(ConsoleRunTest, NoOptionsWithoutTerminalPrintsTheRate) {
    EXPECT_EQ(Run({}), 0);
    // FakeEntryRate's 1234.5678 comes out rounded, alone on its line.
    EXPECT_EQ(mOut.str(), "1234.57\n");
    EXPECT_TRUE(fake::recorder().calls.empty());
}

TEST_F(ConsoleRunTest, AutomaticRunWithoutTerminalReportsPlainly) {
    // The trailing slash is deliberate. FakeSave adds its own, so the saved path matches the
    // pattern below only if the console has dropped this one.
    EXPECT_EQ(Run({"-r", "1", "-i", "2", "--out", mDirectory + "/"}), 0);

    // One progress line per run on standard error.
    std::istringstream progress(mErr.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(progress, line);) lines.push_back(line);
    // Nine processor tests at two runs each. The check is fatal because the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 18u);
    // Before any run has finished the estimate is the nominal cost of 18
    // runs (6 s, the runner's start-up second and each test's set-up); after
    // that the pace of the fake runs, which take next to no time.
    EXPECT_EQ(lines[0], "[1/9] Integer Math (1/2) ... about 3 min left");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[1/9\] Integer Math \(2/2\) \.\.\. about \d+ s left)")))
        << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[17], std::regex(R"(\[9/9\] Extended Instructions \(NEON\) \(2/2\) \.\.\. about \d+ s left)")))
        << lines[17];

    ASSERT_EQ(results.savedPaths.size(), 1u);
    EXPECT_TRUE(std::regex_match(results.savedPaths[0], std::regex(mDirectory + "/BL_[0-9]+\\.ox")))
        << results.savedPaths[0];
    std::string out = mOut.str();
    EXPECT_EQ(out.rfind("CPU Tresk:                         1650\n", 0), 0u) << out;
    // -r 1 runs no memory test, so this figure cannot be formed and is reported as incomplete
    // rather than as a number.
    EXPECT_NE(out.find("Memory Tresk:                      Incomplete\n"), std::string::npos);
    EXPECT_NE(out.find("\nResults saved to " + results.savedPaths[0] + "\n"), std::string::npos);
    EXPECT_TRUE(results.submittedPaths.empty());
}

// Rounds: each round runs every test once, the progress lines say which
// round, and each figure is the mean of its runs, as with -i.
TEST_F(ConsoleRunTest, RoundsRunEveryTestOnceARoundAndAverage) {
    // A script belongs to one test and is used up run by run, so the three values fall to the
    // three rounds whatever place the float test has in each. Their mean is (100 + 110 + 120) / 3
    // = 110.
    fake::recorder().script[CPU_TEST_FLOAT] = {fake::Adds(100), fake::Adds(110), fake::Adds(120)};
    EXPECT_EQ(Run({"-r", "1", "--rounds", "3", "--seed", "42", "--out", mDirectory}), 0);
    std::istringstream progress(mErr.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(progress, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\[1/9\] .* \(round 1/3\) \.\.\. about .* left)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[9], std::regex(R"(\[1/9\] .* \(round 2/3\) \.\.\. about .* left)"))) << lines[9];
    EXPECT_TRUE(std::regex_match(lines[26], std::regex(R"(\[9/9\] .* \(round 3/3\) \.\.\. about .* left)")))
        << lines[26];
    // Three runs of the float test: its figure is their mean, with its interval.
    EXPECT_NE(mOut.str().find("  Floating Point Math              110"), std::string::npos) << mOut.str();
    EXPECT_NE(mOut.str().find("±"), std::string::npos) << mOut.str();
    // std::count compares whole strings, so a call such as "run 12" would not be taken for "run
    // 1".
    EXPECT_EQ(std::count(fake::recorder().calls.begin(), fake::recorder().calls.end(), "run 1"), 3);
}

// The tests themselves all ran, but a run whose figures were not kept still counts as failed, and
// its exit status differs from that of a refused command line.
TEST_F(ConsoleRunTest, UnsavedResultsFailTheAutomaticRun) {
    results.saveSucceeds = false;
    EXPECT_EQ(Run({"-r", "2", "--out", mDirectory}), FAILED_EXIT_STATUS);
    // The results file's own reason first, then the console's line.
    EXPECT_NE(mErr.str().find("Failed to write baseline file: the reason\nResults could not be saved to " + mDirectory +
                              "/BL_"),
              std::string::npos)
        << mErr.str();
}

// A test that delivered nothing in every run says so on standard error with
// the reasons noted, and fails the run; the results are still saved.
TEST_F(ConsoleRunTest, TestWithoutResultFailsTheAutomaticRun) {
    fake::recorder().script[MEMORY_TEST_WRITE] = {fake::FailsBecause("a 512 MiB buffer could not be allocated"),
                                                  fake::FailsBecause("a 512 MiB buffer could not be allocated")};
    // The first run delivers nothing and the second delivers 5. One delivered run is enough to
    // spare the test the complaint, in contrast to Memory Write, where both runs fail. Their
    // shared reason is printed once, not once per run.
    fake::recorder().script[MEMORY_TEST_THREADED] = {fake::AddsNothing(), fake::Adds(5)};
    EXPECT_EQ(Run({"-r", "2", "-i", "2", "--out", mDirectory}), FAILED_EXIT_STATUS);
    EXPECT_NE(mErr.str().find("\nombrix: no run of Memory Write delivered a result: a 512 MiB buffer could not be "
                              "allocated\n"),
              std::string::npos)
        << mErr.str();
    EXPECT_EQ(mErr.str().find("no run of Memory Threaded"), std::string::npos) << "one of its runs delivered";
    EXPECT_NE(mOut.str().find("Results saved to "), std::string::npos);
    EXPECT_EQ(results.savedPaths.size(), 1u);
}

TEST_F(ConsoleRunTest, OneTestPrintsItsResultAndSubResults) {
    // The run that delivers zero is left out of the average: (300 + 100) / 2 = 200 MB/s, where
    // counting it would give about 133. The factor 1048576 is the number of bytes in one of the
    // megabytes printed.
    fake::recorder().script[CPU_TEST_ENCRYPTION] = {fake::Adds(300 * 1048576.0), fake::AddsZero(),
                                                    fake::Adds(100 * 1048576.0)};
    EXPECT_EQ(Run({"--test", "encryption", "-i", "3"}), 0);
    // Before any run has finished the estimate is nominal: three runs of 6 s with a second of
    // start-up each make 21 s, and set-up brings it to 22. The later figures follow the pace of
    // the fakes and are matched loosely.
    EXPECT_TRUE(std::regex_match(mErr.str(), std::regex(R"(\[1/1\] Encryption \(1/3\) \.\.\. about 22 s left\n)"
                                                        R"(\[1/1\] Encryption \(2/3\) \.\.\. about \d+ s left\n)"
                                                        R"(\[1/1\] Encryption \(3/3\) \.\.\. about \d+ s left\n)")))
        << mErr.str();
    std::string out = mOut.str();
    EXPECT_EQ(out.rfind("Encryption: ", 0), 0u);
    EXPECT_NE(out.find("\n  SHA-256: 200 MB/s\n  AES: 200 MB/s\n  ECDSA: 200 MB/s\n"), std::string::npos) << out;
    EXPECT_TRUE(results.savedPaths.empty());

    // Clears the encryption script and the recorded calls before the second half, which picks its
    // test by number instead of by name.
    fake::Reset();
    fake::recorder().script[MEMORY_TEST_LATENCY] = {fake::AddsNothing()};
    EXPECT_EQ(Run({"--test", "14"}), FAILED_EXIT_STATUS);
    EXPECT_EQ(mOut.str().rfind("Memory Latency: ", 0), 0u);
    EXPECT_NE(mErr.str().find("no run of Memory Latency delivered a result"), std::string::npos);
}

// What the machine's probes could not read is said once, on one line.
TEST_F(ConsoleRunTest, MachineProbeFailuresAreSaidOnce) {
    results.machineFailures = {"/proc/cpuinfo: Too many open files", "lscpu could not be run: Too many open files"};
    // A poor description of the machine is a warning and no failure: the test still runs and the
    // exit status is 0.
    EXPECT_EQ(Run({"--test", "0"}), 0);
    std::string said =
        "ombrix: the machine could not be fully described: /proc/cpuinfo: Too many open files; lscpu could not be "
        "run: Too many open files\n";
    EXPECT_EQ(mErr.str().rfind(said, 0), 0u) << mErr.str();
    // Starting at position 1 steps over the match at the very beginning, so only a second copy
    // would be found.
    EXPECT_EQ(mErr.str().find(said, 1), std::string::npos) << mErr.str();
}

TEST_F(ConsoleRunTest, SubmissionIsRefusedWithAReason) {
    // `done` means registered with a complete reply, `attempted` that the submit step was called
    // at all. A refusal has neither, and a failed connection or incomplete reply has just the
    // second.
    struct Case {
        const char* processor;
        bool complete;
        bool configured;
        bool succeeds;
        bool replyWithoutDBId;
        bool done;
        bool attempted;
        const char* message;
    };
    // Each case but the last spoils one condition and leaves the others good, so its message shows
    // which check spoke. The last one builds its address from FakeSubmit's reply: DBId 1001
    // followed by the salt 42 in five digits gives 100100042.
    for (Case c : {Case{"", true, true, true, false, false, false, "Results submission disabled"},
                   Case{"Cortex-A9", false, true, true, false, false, false,
                        "Results incomplete: run all tests before submitting"},
                   Case{"Cortex-A9", true, true, true, false, false, false,
                        "Results not saved: there is no results file to submit"},
                   Case{"Cortex-A9", true, false, true, false, false, false, "settings refused: the reason"},
                   Case{"Cortex-A9", true, true, false, false, false, true, "Results submission failed"},
                   Case{"Cortex-A9", true, true, true, true, false, true,
                        "Results submission failed: the service's reply was incomplete"},
                   Case{"Cortex-A9", true, true, true, false, true, true,
                        "Results submitted: https://results.example.test/baselines/V10/display.php?id=100100042"}}) {
        results = ResultsLog();
        results.configured = c.configured;
        results.submitSucceeds = c.succeeds;
        results.replyWithoutDBId = c.replyWithoutDBId;
        Baseline b;
        b.mProcessor = c.processor;
        // A zero stands for a test that has no result, so filling the array with 1 is enough to
        // make the record complete.
        for (double& result : b.mTestResults) result = c.complete ? 1 : 0;
        // An earlier submission's numbers, which must not show for this one.
        b.DBId = 7;
        b.filenameSalt = 8;
        b.mRegisteredWebHost = "earlier.example.test";
        b.mResultsUploaded = true;
        // SubmitResults is called directly here, not through Run. Both steps that deal with the
        // submission are replaced, so no case reaches a real service.
        ConsoleEnvironment env = DefaultConsoleEnvironment();
        env.submitResults = FakeSubmit;
        env.submissionConfigured = FakeConfigured;

        // The saved file is what is submitted; none was saved in the case that says so.
        bool saved = std::string(c.message).find("not saved") == std::string::npos;
        std::string savedPath = saved ? mDirectory + "/BL_1.ox" : "";
        ConsoleOutcome outcome = SubmitResults(b, savedPath, env);
        EXPECT_EQ(outcome.done, c.done) << c.message;
        EXPECT_EQ(outcome.attempted, c.attempted) << c.message;
        EXPECT_EQ(outcome.message, c.message);
        if (c.attempted) {
            // The record starts with this flag set from the earlier submission, so a failed
            // attempt has to clear it and not merely leave it alone.
            EXPECT_EQ(b.mResultsUploaded, c.done) << c.message;
            EXPECT_EQ(b.DBId, c.done ? 1001 : 7) << c.message;
            // For the reply without a DBId, FakeSubmit has already stored 42 in the record and
            // returned true. Expecting 8 again means that SubmitResults must put the earlier
            // numbers back when it rejects a reply.
            EXPECT_EQ(b.filenameSalt, c.done ? 42 : 8) << c.message;
        }
        // A refused submission must be stopped before the submit step, not just reported as failed
        // after it.
        EXPECT_EQ(results.submittedPaths.size(), c.attempted ? 1u : 0u);
        if (c.attempted) {
            EXPECT_EQ(results.submittedPaths[0], savedPath);
        }
    }
}

// The results file the run saved is the one submitted: no second copy
// without its evidence file.
TEST_F(ConsoleRunTest, SubmitAfterAnAutomaticRun) {
    EXPECT_EQ(Run({"-r", "3", "--submit", "--out", mDirectory}), 0);
    EXPECT_NE(mOut.str().find("\nResults submitted: "), std::string::npos) << mOut.str() << mErr.str();
    ASSERT_EQ(results.savedPaths.size(), 1u);
    // Comparing the whole lists checks two things at once: there was one submission, and it was
    // given the very path that FakeSave returned.
    EXPECT_EQ(results.submittedPaths, results.savedPaths);

    // Both the log and its switches start afresh, so the empty list below speaks for the second
    // run alone.
    results = ResultsLog();
    results.saveSucceeds = false;
    EXPECT_EQ(Run({"-r", "3", "--submit", "--out", mDirectory}), FAILED_EXIT_STATUS);
    EXPECT_NE(mErr.str().find("Results not saved: there is no results file to submit"), std::string::npos)
        << mErr.str();
    EXPECT_TRUE(results.submittedPaths.empty());
}

// A submission asked for and not made fails the run, with the reason the
// settings gave or the one the results gave; the results are saved anyway.
TEST_F(ConsoleRunTest, RefusedSubmissionFailsTheAutomaticRun) {
    // Refused settings stop the submission and nothing else: the run goes through, its file is
    // saved, and only then does the exit status turn to failure.
    results.configured = false;
    EXPECT_EQ(Run({"-r", "3", "--submit", "--out", mDirectory}), FAILED_EXIT_STATUS);
    EXPECT_NE(mErr.str().find("\nsettings refused: the reason\n"), std::string::npos) << mErr.str();
    EXPECT_EQ(results.savedPaths.size(), 1u);
    EXPECT_TRUE(results.submittedPaths.empty());

    fake::Reset();
    results = ResultsLog();
    // One memory test without a result is enough to make the record incomplete, and the submission
    // is held back even though the settings are accepted.
    fake::recorder().script[MEMORY_TEST_LATENCY] = {fake::AddsNothing()};
    EXPECT_EQ(Run({"-r", "3", "--submit", "--out", mDirectory}), FAILED_EXIT_STATUS);
    EXPECT_NE(mErr.str().find("\nResults incomplete: run all tests before submitting\n"), std::string::npos)
        << mErr.str();
    EXPECT_TRUE(results.submittedPaths.empty());
}

}  // namespace

namespace {

// For tests in which the console really confines this process. --cpus leaves the process on the
// chosen processors when Run returns, so tests that use it call ConfineToCpus themselves. Those
// that use --per-kind do not, and the check in TearDown then shows that the console gave the
// processors back.
class ChosenProcessors : public ConsoleRunTest {
protected:
    void SetUp() override {
        ConsoleRunTest::SetUp();
        // Read before the skip below, because TearDown runs for a skipped test as well and
        // compares against this list.
        mAllowed = QueryAllowedCpus().cpus;
        // The recorded machine has processors 0 and 1, but the confinement is done by the real
        // kernel, so the host has to allow both as well.
        if (!ContainsCpu(mAllowed, 0) || !ContainsCpu(mAllowed, 1)) GTEST_SKIP() << "needs processors 0 and 1";
    }
    void TearDown() override {
        // Checked first and restored afterwards in either case, so that one test which leaves the
        // process confined is reported without narrowing the tests that follow.
        EXPECT_EQ(QueryAllowedCpus().cpus, mAllowed) << "the process's processors were not given back";
        ConfineToCpus(mAllowed);
        ConsoleRunTest::TearDown();
    }
    CpuNumbers mAllowed;
    ScratchDirectory mFiles;
};

// The list is checked against the recorded machine; a processor the kernel
// will not give this process is refused as the kernel says, before anything.
TEST_F(ChosenProcessors, AListTheKernelRefusesExitsTwoAndOneItTakesSetsTheWorkers) {
    std::filesystem::create_directories(mFiles.File("sys/devices/system/cpu"));
    // Makes processor 1000 exist as far as the recorded files go, so the list gets past the
    // console's own check and it is the kernel that turns it down.
    WriteFileText(mFiles.File("sys/devices/system/cpu/online"), "0-1023\n");
    mProcessors = RecordedMachine(mFiles.Path());
    EXPECT_EQ(Run({"--cpus", "1000", "-r", "1", "--out", mDirectory}), USAGE_EXIT_STATUS);
    EXPECT_EQ(mErr.str().rfind("ombrix: --cpus 1000: sched_setaffinity to processors 1000: Invalid argument\n", 0), 0u)
        << mErr.str();
    // The confinement is tried before the machine is described, so a list the kernel rejects costs
    // nothing and, as the next line checks, leaves the affinity as it was.
    EXPECT_EQ(machineDescriptions, 0);
    EXPECT_EQ(QueryAllowedCpus().cpus, mAllowed);

    mProcessors = RecordedVirtualMachine();
    EXPECT_EQ(Run({"--cpus", "1", "-r", "1", "--out", mDirectory}), 0) << mErr.str();
    EXPECT_EQ(QueryAllowedCpus().cpus, CpuNumbers{1});
    // Without -p the number of workers follows the list: one processor, one worker, in place of
    // the machine's 4. The run below shows that an explicit -p 3 wins over that.
    EXPECT_EQ(results.savedProcesses, 1);
    // Needed before the next Run as well as at the end, since each of these runs leaves the
    // process on processor 1.
    ConfineToCpus(mAllowed);
    EXPECT_EQ(Run({"--cpus", "1", "-p", "3", "-r", "1", "--out", mDirectory}), 0) << mErr.str();
    EXPECT_EQ(results.savedProcesses, 3);
    ConfineToCpus(mAllowed);
}

// A soak on chosen processors: the sampler goes to one no worker uses, and
// with --json on standard output the runs and the summary go to standard
// error.
TEST_F(ChosenProcessors, ASoakPutsTheSamplerBesideTheWorkers) {
    ScratchDirectory out;
    mPacedRuns = true;
    mGatherEvidence = true;
    EXPECT_EQ(Run({"--soak", "1", "--test", "float", "--cpus", "0", "--out", out.Path(), "--json", "-"}), 0)
        << mErr.str();
    // The parser throws on any text around the object, so this also proves that the run lines
    // stayed off standard output.
    nlohmann::json summary = nlohmann::json::parse(mOut.str());
    for (const char* key : {"burst", "sustained", "sustained_share", "slowdown_began_seconds", "cause"}) {
        EXPECT_TRUE(summary.contains(key)) << key;
    }
    EXPECT_EQ(summary["test"], "Floating Point Math");
    // A steady soak keeps the keys and gives them null, so a reader of the JSON finds the same
    // fields whether or not the test slowed down.
    EXPECT_TRUE(summary["slowdown_began_seconds"].is_null());
    EXPECT_TRUE(summary["cause"].is_null());
    EXPECT_EQ(summary["verdict"], "steady: sustained 100% of burst");
    EXPECT_EQ(summary["soak_file"].get<std::string>().rfind("SOAK_", 0), 0u);
    EXPECT_NE(mErr.str().find("run 1 at 0:07: 100 Million Operations/s"), std::string::npos) << mErr.str();
    // No script is set, so the runs give the fake's steady 100. Nine of them fill the minute at 7
    // s each, ending at 63 s.
    EXPECT_EQ(fake::recorder().runsSoFar[CPU_TEST_FLOAT], 9);
    // The workers hold processor 0, and of the two processors in the recording that leaves 1 for
    // the sampler, where it takes no time from the test.
    EXPECT_EQ(mSamplerCpu, 1) << "a processor no worker uses";
    ConfineToCpus(mAllowed);
}

// Throws if the text is not valid JSON, which fails the calling test.
nlohmann::json ReadJson(const std::string& path) { return nlohmann::json::parse(ReadFileText(path)); }

// Each processor test once more on each class alone, into the evidence and
// the table, and nowhere into the saved results.
TEST_F(ChosenProcessors, PerKindRunsEachProcessorTestOnEachKindAndLeavesTheResultsAlone) {
    mGatherEvidence = true;
    EXPECT_EQ(Run({"-r", "1", "--out", mDirectory, "--json", mFiles.File("plain.json")}), 0) << mErr.str();
    // Copied now, because the second run's save overwrites the log's vector. The run without
    // --per-kind is the yardstick for the one with it.
    std::vector<double> plainResults = results.savedResults;
    size_t plainRuns = fake::recorder().calls.size();

    // Resets the recorded calls, which the count below needs to start from nothing. `results` may
    // stay, as FakeSave replaces savedResults instead of adding to it.
    fake::Reset();
    EXPECT_EQ(Run({"-r", "1", "--per-kind", "--out", mDirectory, "--json", mFiles.File("kinds.json")}), 0)
        << mErr.str();
    EXPECT_EQ(results.savedResults, plainResults);
    int runs = 0;
    for (const std::string& call : fake::recorder().calls) runs += call.rfind("run ", 0) == 0;
    // Nine processor tests, each run once in the ordinary way and once on each of the two kinds.
    // The comparison in the loop adds 1 for a call that begins with "run " and 0 for the others.
    EXPECT_EQ(runs, 9 * 3);
    EXPECT_GT(fake::recorder().calls.size(), plainRuns);

    std::string table = mOut.str();
    // Kinds are numbered from the fastest down, not by processor number: processor 1 is the faster
    // one in TwoSpeeds, so it becomes kind 1 and processor 0 kind 2.
    EXPECT_EQ(table.rfind("Processors: 1× AMD EPYC (class 1 of 2) + 1× AMD EPYC (class 2 of 2, 80% speed)\n"
                          "Per kind, each processor test once more on one kind alone: kind 1: cpu1 (AMD EPYC, class "
                          "1 of 2); kind 2: cpu0 (AMD EPYC, class 2 of 2)\n",
                          0),
              0u)
        << table;
    // The test's own figure, then one per kind (each with the marks of its
    // stand-in run's evidence).
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\n  Integer Math +100 [A-Za-z/ ]+ +100\b[^\n]* +100\b[^\n]*\n)")))
        << table;
    EXPECT_TRUE(std::regex_search(table, std::regex(R"(\nCPU Tresk: +\S+ +kind 1 +kind 2\n)"))) << table;

    nlohmann::json plain = ReadJson(mFiles.File("plain.json"));
    nlohmann::json kinds = ReadJson(mFiles.File("kinds.json"));
    // The key is absent when the option was not given, rather than present and empty; the settings
    // record the choice either way.
    EXPECT_FALSE(plain.contains("per_kind"));
    EXPECT_EQ(plain["settings"]["per_kind"], false);
    ASSERT_EQ(kinds["per_kind"].size(), 2u);
    EXPECT_EQ(kinds["per_kind"][0]["cpus"], "1");
    EXPECT_EQ(kinds["per_kind"][1]["kind_name"], "AMD EPYC, class 2 of 2");
    EXPECT_EQ(kinds["per_kind"][1]["tests"].size(), 9u);
    EXPECT_EQ(kinds["machine"]["kinds"].size(), 2u);
    // Fatal, because the loop below uses one index for both lists. The per-kind runs add no
    // entries here and change no value.
    ASSERT_EQ(kinds["tests"].size(), plain["tests"].size());
    for (size_t i = 0; i < plain["tests"].size(); i++)
        EXPECT_EQ(kinds["tests"][i]["value"], plain["tests"][i]["value"]);
}

TEST_F(ChosenProcessors, PerKindOnProcessorsOfOneKindSaysSoAndAddsNothing) {
    mGatherEvidence = true;
    // Equal probe speeds leave one class, so there is nothing to compare. That is a remark on
    // standard error and not a failure: the test itself still runs and the exit status is 0.
    mProbes = TwoSpeeds(false);
    EXPECT_EQ(Run({"--test", "single-thread", "--per-kind", "--json", mFiles.File("one.json")}), 0) << mErr.str();
    EXPECT_NE(
        mErr.str().find("--per-kind: the processors of this run are all of one kind (2× AMD EPYC): nothing added"),
        std::string::npos)
        << mErr.str();
    EXPECT_EQ(mOut.str().find("  on cpu"), std::string::npos) << mOut.str();
    EXPECT_FALSE(ReadJson(mFiles.File("one.json")).contains("per_kind"));

    // The same command with two classes again, to show that the lines missing above were missing
    // because of the speeds. The faster processor, cpu1, heads the list.
    mProbes = TwoSpeeds(true);
    EXPECT_EQ(Run({"--test", "single-thread", "--per-kind"}), 0) << mErr.str();
    EXPECT_NE(mOut.str().find("\n  on cpu1 (AMD EPYC, class 1 of 2): 100"), std::string::npos) << mOut.str();
    EXPECT_NE(mOut.str().find("\n  on cpu0 (AMD EPYC, class 2 of 2): 100"), std::string::npos) << mOut.str();
}

}  // namespace
