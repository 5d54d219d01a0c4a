/*
 * Checks how facts about the machine, from its model and clock to its memory and kernel, are
 * parsed from text and reported. The parser tests hand text straight to one parser, through a FILE
 * or a string stream. The probe tests go one level up: they fill a MachineSources with fixture
 * paths and a shell command in place of lscpu, then call the functions that choose among those
 * sources. Probes also append to simd_debug.log in the working directory, so these tests run in a
 * scratch directory, and those that compare single log entries delete the log before each step.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchDirectory.h"
#include "sysinfo/SystemInfo.h"
#include "sysinfo/SystemInfoParsers.h"
#include "sysinfo/SystemInfoSources.h"

namespace {

// Fixture("absent") is used throughout as the path of a missing file, so no fixture may ever get
// that name.
std::string Fixture(const std::string& name) { return std::string(OMBRIX_FIXTURES) + "/sysinfo/" + name; }

// Feeds a text to an lscpu parser the way the probes feed it their pipe.
template <class Value>
Value ParseLscpuText(std::string text, Value (*parse)(FILE*)) {
    // The stream reads directly from this by-value copy, so it must be closed before the function
    // returns and the copy dies.
    FILE* stream = fmemopen(&text[0], text.size(), "r");
    // An ASSERT would not compile here, because it returns without a value from a function that
    // must return one.
    EXPECT_NE(stream, nullptr);
    Value value = parse(stream);
    // The parser only reads; closing the stream is left to the caller.
    std::fclose(stream);
    return value;
}

template <class Value>
Value ParseLscpuFixture(const std::string& name, Value (*parse)(FILE*)) {
    // Value follows from the parser that is passed, so the same helper serves text and number
    // results.
    return ParseLscpuText(ReadFileText(Fixture(name)), parse);
}

// The result is run by a shell, so the quotes keep a path with spaces in one piece. The path
// itself must not contain a single quote.
std::string CatCommand(const std::string& path) { return "cat '" + path + "'"; }

// Sources that name no existing file and run no lscpu.
MachineSources NothingThere() {
    const std::string absent = Fixture("absent");
    // The command succeeds but prints nothing, which is the lscpu equivalent of a missing file.
    // Tests start from this value and replace just the sources they are about, so nothing of the
    // real machine leaks into a result.
    return MachineSources{{absent}, absent, absent, absent, absent, "exit 0"};
}

// The probes log to ./simd_debug.log and the locale test writes a stand-in
// lscpu: both happen in a scratch directory.
class SystemProbes : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one starts with its own
    // directory and without an old log.
    ScratchWorkingDirectory mScratch;
};

TEST(LscpuParsers, DescribeRecordedMachines) {
    // Expected values for one fixture. An empty text or a frequency of 0 means that the output
    // does not give the value, while the socket count falls back to 1.
    struct Machine {
        const char* fixture;
        const char* architecture;
        const char* cpuName;
        const char* manufacturer;
        int cores;
        int sockets;
        int frequencyMHz;
    };
    const Machine machines[] = {
        // Raspberry Pi 4 on a 32-bit system: no current clock, only the maximum.
        {"lscpu-armhf-raspberry-pi-4.txt", "armv7l", "Cortex-A72", "ARM", 4, 1, 1500},
        // Newer lscpu: "Socket(s): -" and a "CPU(s) scaling MHz:" line.
        {"lscpu-arm64-cortex-a72.txt", "aarch64", "Cortex-A72", "ARM", 4, 1, 1800},
        // 8 logical processors, 2 threads per core; "CPU MHz: 1500.000".
        {"lscpu-x86_64-desktop.txt", "x86_64", "Intel(R) Core(TM) i7-6700 CPU @ 3.40GHz", "GenuineIntel", 4, 1, 1500},
        {"lscpu-x86_64-vm.txt", "x86_64", "AMD EPYC", "AuthenticAMD", 2, 1, 0},
        // Translated labels match nothing but "CPU(s):".
        {"lscpu-de.txt", "", "", "", 4, 1, 0},
    };
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.fixture);
        // The fixture is opened again for each parser, because a parser uses up its stream.
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuArchitecture), m.architecture);
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuCpuName), m.cpuName);
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuManufacturer), m.manufacturer);
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuCores), m.cores);
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuSockets), m.sockets);
        EXPECT_EQ(ParseLscpuFixture(m.fixture, ParseLscpuFrequencyMHz), m.frequencyMHz);
    }
}

TEST(LscpuParsers, CountCoresOnlyFromLinesThatBeginWithTheLabels) {
    struct Case {
        const char* text;
        int cores;
    };
    // Cores are logical processors divided by threads per core: 8 / 2 = 4. A thread count of 0 is
    // ignored instead of dividing by it, which leaves 8. "On-line CPU(s) list:" and "NUMA node0
    // CPU(s):" contain the label but do not begin with it, so the count stays 2. A later "none"
    // does not replace the 6, and without any "CPU(s):" line the result is 1.
    const Case cases[] = {
        {"CPU(s): 8\nThread(s) per core: 2\n", 4}, {"CPU(s): 8\n", 8},
        {"Thread(s) per core: 0\nCPU(s): 8\n", 8}, {"CPU(s): 2\nOn-line CPU(s) list: 0-7\nNUMA node0 CPU(s): 0-7\n", 2},
        {"CPU(s):\t\t6\nCPU(s): none\n", 6},       {"Socket(s): 2\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLscpuText(c.text, ParseLscpuCores), c.cores);
    }
}

TEST(LscpuParsers, LastParsableLineWins) {
    // The last line has the label but no value, so it must not wipe out the name found before it.
    EXPECT_EQ(ParseLscpuText("Model name: first\nModel name: second one\nModel name:\n", ParseLscpuCpuName),
              "second one");
    // 4 replaces 2, but "-" is not a number and leaves the 4 in place.
    EXPECT_EQ(ParseLscpuText("Socket(s): 2\nSocket(s): 4\nSocket(s): -\n", ParseLscpuSockets), 4);
}

TEST(FileParsers, ReadTheirValue) {
    using Parser = std::string (*)(std::istream&);
    struct Case {
        const char* name;
        Parser parse;
        std::string text;
        std::string expected;
    };
    // Longer than the 255 characters that the parsers keep, so the three "too long" rows must
    // return the first 255 and drop the other 45.
    const std::string longWord(300, 'x');
    const std::string cut(255, 'x');
    // In the row "os last wins", "Two" replaces "One", the commented line does not count because
    // it does not begin with the key, and the empty value at the end leaves "Two" standing.
    const Case cases[] = {
        {"device-tree model", ParseModelName, ReadFileText(Fixture("device-tree-model")),
         "Raspberry Pi 4 Model B Rev 1.4"},
        {"DMI product", ParseModelName, ReadFileText(Fixture("dmi-product_name")), "Standard PC (Q35 + ICH9, 2009)"},
        {"model second line", ParseModelName, "Board A\nBoard B\n", "Board A"},
        {"model empty", ParseModelName, "", ""},
        {"model quote first", ParseModelName, "\"Board\"", ""},
        {"model too long", ParseModelName, longWord, cut},
        {"os-release", ParseOsPrettyName, ReadFileText(Fixture("os-release-raspbian")),
         "Raspbian GNU/Linux 10 (buster)"},
        {"os last wins", ParseOsPrettyName,
         "PRETTY_NAME=\"One\"\nPRETTY_NAME=\"Two\"\n# PRETTY_NAME=\"Comment\"\nPRETTY_NAME=\"\"\n", "Two"},
        {"os too long", ParseOsPrettyName, "PRETTY_NAME=\"" + longWord + "\"", cut},
        {"kernel", ParseKernelRelease, ReadFileText(Fixture("proc-version-raspberry-pi")), "5.10.103-v7l+"},
        {"kernel too long", ParseKernelRelease, "Linux version " + longWord + " (builder)", cut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        EXPECT_EQ(c.parse(in), c.expected);
    }
}

TEST(FileParsers, ReadClockFigures) {
    using Parser = int (*)(std::istream&);
    struct Case {
        const char* name;
        Parser parse;
        std::string text;
        int expectedMHz;
    };
    // The kernel file is in kHz and the result in whole MHz, rounded down, so 999 gives 0. Text
    // without a number gives 0 as well, which callers therefore read as an unknown clock.
    const Case cases[] = {
        {"kernel kHz", ParseMaxFrequencyMHz, ReadFileText(Fixture("cpuinfo_max_freq")), 1200},
        {"kernel below a MHz", ParseMaxFrequencyMHz, "999\n", 0},
        {"kernel no number", ParseMaxFrequencyMHz, "unknown\n", 0},
        {"x86 cpuinfo, first line", ParseCpuinfoMHz, ReadFileText(Fixture("cpuinfo-x86_64")), 2096},
        {"ARM cpuinfo has none", ParseCpuinfoMHz, ReadFileText(Fixture("cpuinfo-armhf")), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.text);
        EXPECT_EQ(c.parse(in), c.expectedMHz);
    }
}

// The order is the kernel's maximum frequency file, then lscpu, then cpuinfo, and 0 when none of
// them gives a clock. The expected figures differ between sources, so each result shows which one
// answered.
TEST_F(SystemProbes, FrequencyFallsBackThroughItsSources) {
    struct Case {
        const char* maxFrequencyFile;
        const char* lscpuFixture;
        const char* cpuinfoFile;
        int expectedMHz;
        // Whether lscpu may be started at all: when the kernel file already gives 1200, the
        // command must not run.
        bool lscpuRuns;
    };
    const Case cases[] = {
        {"cpuinfo_max_freq", "lscpu-x86_64-desktop.txt", "cpuinfo-x86_64", 1200, false},
        {"absent", "lscpu-x86_64-desktop.txt", "cpuinfo-x86_64", 1500, true},
        {"absent", "lscpu-arm64-cortex-a72.txt", "cpuinfo-x86_64", 1800, true},
        {"absent", "lscpu-x86_64-vm.txt", "cpuinfo-x86_64", 2096, true},
        {"absent", "lscpu-x86_64-vm.txt", "cpuinfo-armhf", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.maxFrequencyFile) + " " + c.lscpuFixture + " " + c.cpuinfoFile);
        // Removes the marker of the previous row, which would otherwise make lscpu seem to have
        // run. In the first row there is nothing to remove, and that failure does not matter.
        std::remove("lscpu-ran");
        MachineSources sources = NothingThere();
        sources.maxFrequencyFile = Fixture(c.maxFrequencyFile);
        sources.cpuinfoFile = Fixture(c.cpuinfoFile);
        // The shell creates the marker first and then prints the fixture. The marker's relative
        // path puts it in the scratch directory.
        sources.lscpuCommand = "touch lscpu-ran; " + CatCommand(Fixture(c.lscpuFixture));
        EXPECT_EQ(CpuFrequencyFrom(sources), c.expectedMHz);
        EXPECT_EQ(access("lscpu-ran", F_OK) == 0, c.lscpuRuns);
    }
}

TEST_F(SystemProbes, ModelComesFromTheFirstFileThatNamesTheMachine) {
    MachineSources sources = NothingThere();
    // The first file is missing, so the search must go on to the second instead of giving up.
    sources.modelFiles = {Fixture("absent"), Fixture("dmi-product_name")};
    EXPECT_EQ(ModelNameFrom(sources), "Standard PC (Q35 + ICH9, 2009)");
    // Now both files exist and the earlier one wins, so the order of the list is the order of
    // preference.
    sources.modelFiles = {Fixture("device-tree-model"), Fixture("dmi-product_name")};
    EXPECT_EQ(ModelNameFrom(sources), "Raspberry Pi 4 Model B Rev 1.4");
}

struct FakeSysinfo {
    unsigned long totalram;
    unsigned int mem_unit;
    // What the fake call returns: 0 for success or -1 for failure, as sysinfo does.
    int status;
};
// Global because the query function receives nothing but the structure to fill. Each case must set
// it before calling the probe.
FakeSysinfo gFakeSysinfo;

// Fills the structure even when failing, as garbage on the stack would be.
int QueryFakeSysinfo(struct sysinfo* info) {
    // Sets just the two fields that the total is computed from and leaves the others as they were.
    info->totalram = gFakeSysinfo.totalram;
    info->mem_unit = gFakeSysinfo.mem_unit;
    return gFakeSysinfo.status;
}

TEST_F(SystemProbes, MemoryIsWholeMiBWithoutOverflow) {
    struct Case {
        FakeSysinfo reported;
        long expectedMiB;
        const char* loggedBytes;
    };
    // 786432 units of 4096 bytes are 3221225472 bytes, too many for a signed 32-bit number, and
    // 2097152 units pass the unsigned limit as well. 2097153 single bytes are one more than 2 MiB
    // and round down to 2. With status -1 the filled fields must be ignored, giving 0.
    const Case cases[] = {
        {{786432, 4096, 0}, 3072, "3221225472"},
        {{2097152, 4096, 0}, 8192, "8589934592"},
        {{2097153, 1, 0}, 2, "2097153"},
        {{786432, 4096, -1}, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loggedBytes);
        // The log is appended to, so without this the messages of earlier cases would be compared
        // as well.
        std::remove("simd_debug.log");
        gFakeSysinfo = c.reported;
        EXPECT_EQ(MemoryTotalFrom(QueryFakeSysinfo), c.expectedMiB);
        // The log shows bytes although the function returns MiB.
        EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{"Detect Memory", c.loggedBytes}));
    }
}

// A whole Raspberry Pi 4 described from recorded texts, with the two log
// lines of every probe.
TEST_F(SystemProbes, ProbesLogTheirTitleAndValue) {
    MachineSources pi;
    pi.modelFiles = {Fixture("device-tree-model")};
    pi.osReleaseFile = Fixture("os-release-raspbian");
    pi.kernelVersionFile = Fixture("proc-version-raspberry-pi");
    // With neither this file nor a clock in the ARM cpuinfo, the 1500 expected below can come from
    // lscpu alone.
    pi.maxFrequencyFile = Fixture("absent");
    pi.cpuinfoFile = Fixture("cpuinfo-armhf");
    pi.lscpuCommand = CatCommand(Fixture("lscpu-armhf-raspberry-pi-4.txt"));
    struct Row {
        const char* title;
        // Wraps probes with text and number results in one type, so that a single loop can run
        // them. The lambdas refer to pi, which outlives the rows.
        std::function<std::string()> probe;
        const char* value;
    };
    const Row rows[] = {
        {"Detect Model", [&] { return ModelNameFrom(pi); }, "Raspberry Pi 4 Model B Rev 1.4"},
        {"Detect CPU Name", [&] { return CpuNameFrom(pi); }, "Cortex-A72"},
        {"Detect Manufacturer", [&] { return ManufacturerFrom(pi); }, "ARM"},
        {"Detect Architecture", [&] { return ArchitectureFrom(pi); }, "armv7l"},
        {"Detect CPU Frequency", [&] { return std::to_string(CpuFrequencyFrom(pi)); }, "1500"},
        {"Detect cpu cores", [&] { return std::to_string(NumCoresFrom(pi)); }, "4"},
        {"Detect cpu sockets", [&] { return std::to_string(NumSocketsFrom(pi)); }, "1"},
        {"Detect OS", [&] { return OsFrom(pi); }, "Raspbian GNU/Linux 10 (buster)"},
        {"Detect Kernel", [&] { return KernelFrom(pi); }, "5.10.103-v7l+"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.title);
        std::remove("simd_debug.log");
        EXPECT_EQ(row.probe(), row.value);
        // Compares the whole log, so an extra line from a probe fails as well as a missing one.
        EXPECT_EQ(LoggedMessages(), (std::vector<std::string>{row.title, row.value}));
    }
}

TEST_F(SystemProbes, MissingSourcesGiveDefaults) {
    const MachineSources none = NothingThere();
    EXPECT_EQ(ModelNameFrom(none), "");
    EXPECT_EQ(CpuNameFrom(none), "");
    EXPECT_EQ(ManufacturerFrom(none), "");
    EXPECT_EQ(ArchitectureFrom(none), "");
    EXPECT_EQ(CpuFrequencyFrom(none), 0);
    // Counts default to 1 rather than 0, since a running machine has at least one core and one
    // socket.
    EXPECT_EQ(NumCoresFrom(none), 1);
    EXPECT_EQ(NumSocketsFrom(none), 1);
    EXPECT_EQ(OsFrom(none), "");
    EXPECT_EQ(KernelFrom(none), "");
    // Nine probes ran above with two lines each, and the log was not cleared in between. A probe
    // added to this test raises the number by 2.
    EXPECT_EQ(LoggedMessages().size(), 18u);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : mName(name) {
        const char* old = std::getenv(name);
        mHadValue = old != nullptr;
        // The old value is copied before setenv runs, because setenv may invalidate the pointer
        // that getenv returned.
        if (mHadValue) mOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (mHadValue) {
            setenv(mName, mOld.c_str(), 1);
        } else {
            // A variable that was not set must be removed again, since setting it to an empty text
            // would not be the same state.
            unsetenv(mName);
        }
    }
    const std::string& previous() const { return mOld; }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* mName;
    bool mHadValue;
    std::string mOld;
};

// A stand-in lscpu that speaks German unless asked for the C locale: the
// live probes must still find the English labels.
TEST_F(SystemProbes, LiveProbesAskLscpuForEnglishLabels) {
    ASSERT_EQ(mkdir("bin", 0755), 0);
    {
        // The inner scope closes the file before it is run, since Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream script("bin/lscpu");
        script << "#!/bin/sh\n"
               << "if [ \"$LC_ALL\" = C ]; then cat '" << Fixture("lscpu-armhf-raspberry-pi-4.txt") << "'; else cat '"
               << Fixture("lscpu-de.txt") << "'; fi\n";
    }
    // A file made by ofstream is not executable, and the shell would not run it.
    ASSERT_EQ(chmod("bin/lscpu", 0755), 0);
    const char* path = std::getenv("PATH");
    ScopedEnv searchPath("PATH", mScratch.Path() + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin"));
    ScopedEnv locale("LC_ALL", "de_DE.UTF-8");

    MachineSources plainLscpu = NothingThere();
    plainLscpu.lscpuCommand = "lscpu";
    EXPECT_EQ(CpuNameFrom(plainLscpu), "");

    EXPECT_EQ(GetCpuName(), "Cortex-A72");
    EXPECT_EQ(GetManufacturer(), "ARM");
    EXPECT_EQ(GetArchitecture(), "armv7l");
    // Both texts count 4 cores, so it is the three checks above that tell the languages apart.
    EXPECT_EQ(GetNumCores(), 4);
}

TEST_F(SystemProbes, MissingOrComplainingLscpuSaysNothing) {
    // With the first command the shell itself complains that it is not found; with the second the
    // program does. Neither message may reach the user's terminal.
    for (const char* command : {"no-such-lscpu-command", "echo complaint >&2; exit 1"}) {
        MachineSources sources = NothingThere();
        sources.lscpuCommand = command;
        // Redirects the file descriptor itself, so the output of child processes is caught too.
        testing::internal::CaptureStderr();
        EXPECT_EQ(CpuNameFrom(sources), "") << command;
        // Fetching the text also ends the capture, which must happen before the next round starts
        // a new one.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << command;
    }
}

TEST(TimeStamp, IsTheUtcTimeAsDecimalDigits) {
    EXPECT_EQ(TimeStampAt(0), 19700101000000u);
    // Month, day, hour, minute and second each take two digits, so 9:05:03 becomes 090503. The
    // number has 14 digits and needs 64 bits.
    EXPECT_EQ(TimeStampAt(1801472703), 20270201090503u);  // 2027-02-01 09:05:03 UTC
    EXPECT_EQ(TimeStampAt(1798761599), 20261231235959u);  // last second of 2026
    // The current time cannot be known in advance, so it is enclosed between two readings.
    // Comparing the stamps as numbers works because the year comes first and the seconds last.
    const uint64_t before = TimeStampAt(time(nullptr));
    const uint64_t now = GetTimeStamp();
    EXPECT_LE(before, now);
    EXPECT_LE(now, TimeStampAt(time(nullptr)));
}

}  // namespace
