#pragma once
// The once-a-second look at the machine during a soak, from the parent
// process: every cpufreq policy's current frequency and time-in-state
// growth (or, without cpufreq, now and then the effective clock of the
// processor the sampler runs on), every thermal zone's temperature, every
// cooling device's state, the firmware's throttle flags where the board has
// them (a Raspberry Pi's get_throttled, its under-voltage alarm), and the
// shares of the machine's processor time this program, others and a
// hypervisor took. Everything is read through a root directory ("" for the
// machine's own), so a recorded or made-up tree stands in for a board.
//
// SoakSampler reads; a SoakWatch keeps the soak's time and takes the
// samples, the machine's own on a thread of its own (LiveSoakWatch), a
// test's on its schedule.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "evidence/SoakRecord.h"
#include "probes/ClockProbe.h"
#include "probes/ProcStat.h"

// One effective-clock measure: the processor it ran on and its clock.
struct EffectiveClockReading {
    int cpu = -1;
    double mhz = 0;
};

struct SoakSamplerSources {
    std::string root;
    // The effective clock where cpufreq tells nothing; nullptr: none.
    std::function<std::optional<EffectiveClockReading>()> effectiveClock;
    // It is measured at most this often: each takes about a millisecond of
    // a processor a worker is using.
    double effectiveEverySeconds = 2;
};

// The machine's own: its files, and MeasureEffectiveClockMHz on the
// processor the calling thread runs on.
SoakSamplerSources LiveSoakSamplerSources();

class SoakSampler {
public:
    explicit SoakSampler(SoakSamplerSources sources) : mSources(std::move(sources)) {}

    // What the machine offers: its policies, zones, cooling devices and
    // throttle flags into the record, with the clock's source and what
    // cannot be seen. Call once, before the first sample.
    void Discover(SoakRecord& record);

    // The sample of this moment, `seconds` into the soak; the shares and
    // the time-in-state growth are since the previous sample (none for the
    // first).
    SoakSample Take(double seconds);

    // The effective clock's measures so far and their wall time.
    int EffectiveMeasurements() const { return mEffectiveMeasurements; }
    double EffectiveSeconds() const { return mEffectiveSeconds; }

private:
    struct ThrottleSource {
        std::string path;
        bool alarm = false;  // an under-voltage alarm (0 or 1), not the firmware's word
    };
    std::optional<uint64_t> OwnTicks() const;

    SoakSamplerSources mSources;
    std::vector<std::string> mPolicyFolders;
    std::vector<std::string> mZoneFolders;
    std::vector<std::string> mCoolingFolders;
    std::optional<ThrottleSource> mThrottle;
    bool mUseEffective = false;
    std::optional<double> mLastEffective;
    int mEffectiveMeasurements = 0;
    double mEffectiveSeconds = 0;
    std::vector<TimeInState> mTimesInState;
    std::optional<MachineTimes> mMachine;
    std::optional<uint64_t> mOwn;
};

// A soak's clock and its samples.
class SoakWatch {
public:
    virtual ~SoakWatch() = default;
    // What the machine lets the soak see, into the record; before Start.
    virtual void Discover(SoakRecord& record) = 0;
    // Second 0 of the soak: a sample now, then one a second.
    virtual void Start() = 0;
    // Seconds since Start.
    virtual double Seconds() = 0;
    // The samples taken since the first `known` ones.
    virtual std::vector<SoakSample> SamplesAfter(size_t known) = 0;
    // Stops sampling; the record gets the samples it lacks and what the
    // sampling cost.
    virtual void Finish(SoakRecord& record) = 0;
};

// Samples the machine once a second on a thread of its own (which takes no
// signals), pinned to `cpu` when given: a processor no worker uses, so the
// effective clock, where it is needed, disturbs none.
std::unique_ptr<SoakWatch> LiveSoakWatch(SoakSamplerSources sources, std::optional<int> cpu);
