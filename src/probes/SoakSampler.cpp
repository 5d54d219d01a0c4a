/*
 * Samples clocks, temperatures, cooling states, the throttle flags and the processor load about
 * once a second on a thread of its own. Discover must run before the first Take: it fills the
 * folder lists in the same order as the record's entries, so position i of a sample belongs to
 * entry i of the record. Take keeps the counters of the previous call and reports differences, so
 * the first sample has no load shares and no time per frequency. LiveWatch owns the thread and
 * hands samples over under a mutex; Finish joins the thread before it reads the totals.
 */
#include "probes/SoakSampler.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "probes/EffectiveClock.h"
#include "probes/SystemFile.h"
#include "probes/Thermal.h"
#include "timing/PerformanceTimer.h"

namespace {

// Where boards keep the firmware's throttle word: the Raspberry Pi's
// firmware driver, wherever its platform device sits.
const char* const THROTTLE_WORD_PATTERNS[] = {
    "/sys/devices/platform/soc/soc:firmware/get_throttled",
    "/sys/devices/platform/*firmware*/get_throttled",
    "/sys/devices/platform/*/*firmware*/get_throttled",
};
// The Raspberry Pi's voltage monitor: its alarm is the under-voltage flag.
const char HWMON_NAMES[] = "/sys/class/hwmon/hwmon*/name";
const char UNDER_VOLTAGE_MONITOR[] = "rpi_volt";
const char UNDER_VOLTAGE_ALARM[] = "in0_lcrit_alarm";

// Folders named <stem><number> in numeric order (policy10 after policy2).
std::vector<std::string> NumberedFolders(const std::string& pattern, const std::string& stem) {
    std::vector<std::string> folders = PathsMatching(pattern);
    // Searches from the end, so that a stem that also occurs earlier in the path does not mislead
    // it: ".../cpufreq/policy10" gives 10.
    auto number = [&](const std::string& folder) { return std::atol(folder.c_str() + folder.rfind(stem) + stem.size()); };
    std::sort(folders.begin(), folders.end(),
              [&](const std::string& a, const std::string& b) { return number(a) < number(b); });
    return folders;
}

// A path without a slash comes back whole, as npos + 1 is 0.
std::string LastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FirstWord(const std::string& path) {
    std::istringstream in(ReadSystemFile(path));
    std::string word;
    in >> word;
    return word;
}

// Gives nothing when the text does not begin with a number. Discover uses this as its test of
// whether a file is worth following.
std::optional<double> Number(const std::string& path) {
    std::istringstream in(ReadSystemFile(path));
    double value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

std::optional<double> MHzOf(const std::string& kHzPath) {
    std::optional<double> kHz = Number(kHzPath);
    if (!kHz) return std::nullopt;
    return *kHz / 1000.0;
}

// The firmware's word is written in hexadecimal ("throttled=0x50005" by the
// tool, "0x50005" or "50005" in sysfs).
std::optional<uint32_t> ThrottleWord(const std::string& text) {
    // The search begins after the equals sign because "throttled" itself holds hexadecimal digits:
    // from the start it would stop at its "ed" and read 237.
    size_t at = text.find_first_of("0123456789abcdefABCDEF", text.find('=') == std::string::npos ? 0 : text.find('=') + 1);
    if (at == std::string::npos) return std::nullopt;
    char* end = nullptr;
    // Base 16 accepts the text with or without 0x, so "0x50005" and "50005" give the same word.
    unsigned long word = std::strtoul(text.c_str() + at, &end, 16);
    if (end == text.c_str() + at) return std::nullopt;
    return static_cast<uint32_t>(word);
}

// utime + stime (+ cutime + cstime with `children`) of a /proc/<pid>/stat text.
std::optional<uint64_t> TicksOf(const std::string& statText, bool children) {
    std::vector<std::string> fields = FieldsAfterName(statText);
    const size_t utimeIndex = 14 - 3;
    // The four times are fields 14 to 17 in a row, so with children the text must have at least 11
    // + 4 = 15 fields after the name.
    size_t count = children ? 4 : 2;
    if (fields.size() < utimeIndex + count) return std::nullopt;
    uint64_t ticks = 0;
    try {
        for (size_t i = 0; i < count; i++) ticks += std::stoull(fields[utimeIndex + i]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return ticks;
}

// time_in_state growth since `before`, as (MHz, seconds) per frequency that gained.
std::vector<std::pair<double, double>> Growth(const TimeInState& before, const TimeInState& after) {
    std::vector<std::pair<double, double>> growth;
    for (const auto& [kHz, time] : after) {
        auto earlier = before.find(kHz);
        // A frequency that was not listed before counts from zero.
        uint64_t was = earlier == before.end() ? 0 : earlier->second;
        // The kernel counts these times in units of 10 ms: 1800000 kHz going from 500 to 600 gives
        // 1800 MHz for 1 s. The comparison also keeps the unsigned difference from wrapping.
        if (time > was) growth.push_back({static_cast<double>(kHz) / 1000.0, static_cast<double>(time - was) / 100.0});
    }
    return growth;
}

// Raises a negative share to 0 but sets no upper limit; a caller that needs one applies it itself.
std::optional<double> Percent(double part, double whole) {
    if (whole <= 0) return std::nullopt;
    return std::max(0.0, 100.0 * part / whole);
}

}  // namespace

SoakSamplerSources LiveSoakSamplerSources() {
    SoakSamplerSources sources;
    sources.effectiveClock = []() -> std::optional<EffectiveClockReading> {
        int before = sched_getcpu();
        double mhz = MeasureEffectiveClockMHz(0);
        // A measure that moved to another processor half-way names neither.
        if (before < 0 || sched_getcpu() != before || !(mhz > 0)) return std::nullopt;
        return EffectiveClockReading{before, mhz};
    };
    return sources;
}

void SoakSampler::Discover(SoakRecord& record) {
    const std::string& root = mSources.root;
    for (const std::string& folder : NumberedFolders(root + "/sys/devices/system/cpu/cpufreq/policy*", "policy")) {
        SoakPolicy policy;
        policy.name = LastPart(folder);
        std::string cpus = ReadSystemFile(folder + "/related_cpus");
        // Falls back when related_cpus is missing or blank.
        if (cpus.find_first_not_of(" \n") == std::string::npos) cpus = ReadSystemFile(folder + "/affected_cpus");
        // The kernel writes related_cpus as "4 5 6 7".
        std::replace(cpus.begin(), cpus.end(), ' ', ',');
        while (!cpus.empty() && (cpus.back() == '\n' || cpus.back() == ',')) cpus.pop_back();
        // By now "4 5 6 7" with its line end has become "4,5,6,7".
        policy.cpus = ParseCpuList(cpus).cpus;
        policy.minimumMHz = MHzOf(folder + "/cpuinfo_min_freq");
        policy.maximumMHz = MHzOf(folder + "/cpuinfo_max_freq");
        policy.governor = FirstWord(folder + "/scaling_governor");
        if (!Number(folder + "/scaling_cur_freq")) continue;  // a policy whose clock cannot be read tells nothing
        // Both lists grow together, which keeps a sample's clocks in step with the record's
        // policies. The test above must therefore stay ahead of both additions.
        record.policies.push_back(policy);
        mPolicyFolders.push_back(folder);
    }
    for (const ThermalReading& zone : ReadThermalZones(root)) {
        record.zones.push_back({zone.zone, zone.type, zone.tripCelsius});
        // Zones are followed without a test read; one that cannot be read later leaves an empty
        // place in the sample.
        mZoneFolders.push_back(root + "/sys/class/thermal/" + zone.zone);
    }
    for (const std::string& folder : NumberedFolders(root + "/sys/class/thermal/cooling_device*", "cooling_device")) {
        // As with the policies, a device that cannot be read is left out of both lists.
        if (!Number(folder + "/cur_state")) continue;
        std::optional<double> maximum = Number(folder + "/max_state");
        record.coolingDevices.push_back({LastPart(folder), FirstWord(folder + "/type"),
                                         maximum ? std::optional<int>(static_cast<int>(*maximum)) : std::nullopt});
        mCoolingFolders.push_back(folder);
    }
    for (const char* pattern : THROTTLE_WORD_PATTERNS) {
        std::vector<std::string> found = PathsMatching(root + pattern);
        // Only the first match of each pattern is tried, and the first pattern whose file holds a
        // word ends the search.
        if (!found.empty() && ThrottleWord(ReadSystemFile(found.front()))) {
            mThrottle = ThrottleSource{found.front(), false};
            break;
        }
    }
    for (const std::string& namePath : PathsMatching(root + HWMON_NAMES)) {
        // The monitor is only a fallback, since its alarm tells one flag where the firmware's word
        // holds several. Once a source is set, the remaining monitors are passed over.
        if (mThrottle || FirstWord(namePath) != UNDER_VOLTAGE_MONITOR) continue;
        std::string alarm = namePath.substr(0, namePath.rfind('/') + 1) + UNDER_VOLTAGE_ALARM;
        if (Number(alarm)) mThrottle = ThrottleSource{alarm, true};
    }
    // The root is cut off, so the record names the path as it stands on the machine.
    if (mThrottle) record.throttleSource = mThrottle->path.substr(root.size());

    // The measuring loop costs processor time, so it is used only when no policy has a readable
    // clock.
    mUseEffective = record.policies.empty() && mSources.effectiveClock != nullptr;
    record.clockSource = !record.policies.empty() ? "scaling_cur_freq" : mUseEffective ? "effective clock" : "";
    if (record.policies.empty()) {
        char every[32];
        std::snprintf(every, sizeof every, "%g", mSources.effectiveEverySeconds);
        record.cannotSee.push_back(
            mUseEffective ? std::string("no cpufreq: the clock is the effective clock of the processor the sampler "
                                        "runs on, measured every ") +
                                every + " s by a loop of dependent additions (about a millisecond each)"
                          : "no clock: this machine has no cpufreq, and the effective clock was not measured");
    }
    if (record.zones.empty()) record.cannotSee.push_back("no thermal zone: no temperature");
    std::string failure;
    std::string statPath = root + "/proc/stat";
    std::string stat = ReadSystemFile(statPath, failure);
    // This reading only explains a missing load in the record; Take tries again at each sample.
    if (!ParseMachineTimes(stat)) {
        std::string why = !failure.empty() ? statPath + ": " + failure
                          : stat.empty()   ? statPath + " is missing"
                                           : statPath + " holds no processor times";
        record.cannotSee.push_back("no load: " + why);
    }
}

// Sums the ticks of this process, of its reaped children and of the children still alive. A child
// that is reaped leaves the list of the living but enters the parent's children's times, so its
// ticks stay in the sum.
std::optional<uint64_t> SoakSampler::OwnTicks() const {
    const std::string& root = mSources.root;
    std::optional<uint64_t> own = TicksOf(ReadSystemFile(root + "/proc/self/stat"), true);
    if (!own) return std::nullopt;
    // The workers and probes alive now; those already reaped are in the
    // children's times above.
    for (const std::string& list : PathsMatching(root + "/proc/self/task/*/children")) {
        std::istringstream pids(ReadSystemFile(list));
        long pid = 0;
        while (pids >> pid) {
            std::optional<uint64_t> ticks = TicksOf(ReadSystemFile(root + "/proc/" + std::to_string(pid) + "/stat"), true);
            // A child that ended since the list was read has no text left and adds nothing.
            if (ticks) *own += *ticks;
        }
    }
    return own;
}

// Expects `seconds` to count from the start of the watch and to grow from call to call, as the
// interval of the effective clock is measured by it.
SoakSample SoakSampler::Take(double seconds) {
    SoakSample sample;
    sample.seconds = seconds;
    std::vector<TimeInState> times;
    for (const std::string& folder : mPolicyFolders) {
        sample.policyMHz.push_back(MHzOf(folder + "/scaling_cur_freq"));
        times.push_back(ParseTimeInState(ReadSystemFile(folder + "/stats/time_in_state")));
    }
    // On the first call nothing is stored yet, so with policies the sizes differ and no growth is
    // reported; a difference from zero would show all the time since boot.
    if (times.size() == mTimesInState.size()) {
        for (size_t p = 0; p < times.size(); p++) sample.timeInState.push_back(Growth(mTimesInState[p], times[p]));
    }
    mTimesInState = times;
    // The 0.01 s of slack absorbs the jitter of waking up. With an interval of 10 s, a measure at
    // 0.004 s and a sample at 10.000 s are only 9.996 s apart, and without it the measure would
    // slip to the next second.
    if (mUseEffective && (!mLastEffective || seconds - *mLastEffective >= mSources.effectiveEverySeconds - 0.01)) {
        int64_t start = getTimeNSec();
        std::optional<EffectiveClockReading> reading = mSources.effectiveClock();
        mEffectiveSeconds += static_cast<double>(getTimeNSec() - start) / 1e9;
        mEffectiveMeasurements++;
        // Set even when the measure gave nothing, so a failed one is not repeated at the next
        // sample. Its time and its count are booked as well.
        mLastEffective = seconds;
        if (reading) {
            sample.effectiveMHz = reading->mhz;
            sample.effectiveCpu = reading->cpu;
        }
    }
    for (const std::string& folder : mZoneFolders) {
        std::optional<double> milli = Number(folder + "/temp");
        // The kernel gives thousandths of a degree: 48500 becomes 48.5. An unreadable zone still
        // takes its place, so that the later ones do not shift.
        sample.zoneCelsius.push_back(milli ? std::optional<double>(*milli / 1000.0) : std::nullopt);
    }
    for (const std::string& folder : mCoolingFolders) {
        std::optional<double> state = Number(folder + "/cur_state");
        sample.coolingStates.push_back(state ? std::optional<int>(static_cast<int>(*state)) : std::nullopt);
    }
    if (mThrottle) {
        std::string text = ReadSystemFile(mThrottle->path);
        if (mThrottle->alarm) {
            std::istringstream in(text);
            int alarm = 0;
            // The alarm is turned into the same bit the firmware's word uses, so readers of the
            // sample need not know the source. Zero means the alarm was read and is off; a text
            // without a number leaves the field empty.
            if (in >> alarm) sample.throttleBits = alarm != 0 ? THROTTLE_UNDER_VOLTAGE : 0u;
        } else {
            sample.throttleBits = ThrottleWord(text);
        }
    }
    std::string failure;
    std::optional<MachineTimes> machine = ReadMachineTimes(mSources.root, failure);
    std::optional<uint64_t> own = OwnTicks();
    // Shares need an earlier reading and a total that has grown, as the unsigned totals would wrap
    // otherwise.
    if (machine && mMachine && machine->Total() > mMachine->Total()) {
        double total = static_cast<double>(machine->Total() - mMachine->Total());
        double busy = static_cast<double>(machine->Busy()) - static_cast<double>(mMachine->Busy());
        double steal = static_cast<double>(machine->steal) - static_cast<double>(mMachine->steal);
        sample.stealPercent = Percent(steal, total);
        if (own && mOwn) {
            double ownTicks = static_cast<double>(*own) - static_cast<double>(*mOwn);
            // Ticks are sampled: what this program used may round above the busy total.
            sample.ownPercent = std::min(100.0, *Percent(ownTicks, total));
            sample.otherPercent = Percent(busy - ownTicks, total);
        }
    }
    // Stored even when the reading failed: the next sample then has no shares, and none is worked
    // out over a longer span than its neighbours.
    mMachine = machine;
    mOwn = own;
    return sample;
}

namespace {

// Runs a SoakSampler on a thread between Start and Finish. The mutex guards mSamples and
// mStopping. The sampler itself has no lock: it belongs to the caller until Start and to the
// thread until it is joined, so Discover must come before Start.
class LiveWatch : public SoakWatch {
public:
    LiveWatch(SoakSamplerSources sources, std::optional<int> cpu) : mSampler(std::move(sources)), mCpu(cpu) {}
    // Destroying a std::thread that was not joined would end the program, so a watch dropped
    // without Finish stops here.
    ~LiveWatch() override { Stop(); }

    void Discover(SoakRecord& record) override { mSampler.Discover(record); }

    void Start() override {
        mStart = std::chrono::steady_clock::now();
        // The thread takes no signals: the console's watcher does.
        sigset_t all, previous;
        sigfillset(&all);
        // Set before the thread is made, because a new thread inherits the mask of its maker; the
        // caller's own mask is put back right after.
        pthread_sigmask(SIG_BLOCK, &all, &previous);
        mThread = std::thread([this] { Sample(); });
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }

    double Seconds() override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    }

    std::vector<SoakSample> SamplesAfter(size_t known) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // `known` is how many samples the caller already has. The rest is returned as a copy,
        // since the vector may move its contents when the thread adds to it.
        if (known >= mSamples.size()) return {};
        return std::vector<SoakSample>(mSamples.begin() + static_cast<long>(known), mSamples.end());
    }

    void Finish(SoakRecord& record) override {
        // The totals below are read without a lock, which holds only because the thread has been
        // joined.
        Stop();
        // Takes the number of samples in the record as the position to go on from, so the record
        // must hold this watch's samples from the first one without gaps.
        std::vector<SoakSample> rest = SamplesAfter(record.samples.size());
        record.samples.insert(record.samples.end(), rest.begin(), rest.end());
        record.samplerCpuSeconds = mCpuSeconds;
        record.effectiveMeasurements = mSampler.EffectiveMeasurements();
        record.effectiveSeconds = mSampler.EffectiveSeconds();
    }

private:
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Changed under the lock, so the thread cannot test the flag, miss the wake-up and
            // then sleep out its second.
            mStopping = true;
        }
        mWake.notify_all();
        // The test makes a second call harmless, as when the destructor follows Finish, and covers
        // a watch that was not started.
        if (mThread.joinable()) mThread.join();
    }

    void Sample() {
        if (mCpu) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(*mCpu, &set);
            // Done from within the thread, so the caller's own processors stay as they are.
            pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        }
        for (long second = 0;; second++) {
            // Taken before locking, so a slow reading does not hold up a caller in SamplesAfter.
            SoakSample sample = mSampler.Take(Seconds());
            std::unique_lock<std::mutex> lock(mMutex);
            mSamples.push_back(std::move(sample));
            // Waits for a fixed point after the start and not for one second from now, so the time
            // Take needs does not add up: the sample of second 5 is due at 5 s even if each took
            // 30 ms. When a sample overran its second, the next one follows at once. The result is
            // the flag itself, so a stop ends the loop without waiting.
            if (mWake.wait_until(lock, mStart + std::chrono::seconds(second + 1), [this] { return mStopping; })) break;
        }
        struct timespec used;
        // This clock counts the calling thread only, so it must be read here, as the thread's last
        // act.
        if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used) == 0) {
            mCpuSeconds = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
        }
    }

    SoakSampler mSampler;
    std::optional<int> mCpu;
    std::chrono::steady_clock::time_point mStart;
    std::thread mThread;
    std::mutex mMutex;
    std::condition_variable mWake;
    bool mStopping = false;
    std::vector<SoakSample> mSamples;
    double mCpuSeconds = 0;
};

}  // namespace

std::unique_ptr<SoakWatch> LiveSoakWatch(SoakSamplerSources sources, std::optional<int> cpu) {
    return std::make_unique<LiveWatch>(std::move(sources), cpu);
}
