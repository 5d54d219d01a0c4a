#pragma once
// A soak's clock and samples for tests: time moves only when a stand-in run
// moves it (PacedRun: a fake run that takes RUN_SECONDS), and a sample of
// nothing is taken at every whole second passed.

#include <memory>
#include <optional>
#include <vector>

#include "probes/SoakSampler.h"
#include "support/FakeSteps.h"

namespace soak {

const double RUN_SECONDS = 7;

inline double& FakeSeconds() {
    static double seconds = 0;
    return seconds;
}

// The fake run of FakeSteps, taking RUN_SECONDS of the soak's time.
inline void PacedRun(int test, Baseline& b, const RunContext& context) {
    fake::RunTest(test, b, context);
    FakeSeconds() += RUN_SECONDS;
}

class FakeWatch : public SoakWatch {
public:
    explicit FakeWatch(std::vector<std::string> cannotSee = {}) : mCannotSee(std::move(cannotSee)) {}

    void Discover(SoakRecord& record) override { record.cannotSee = mCannotSee; }
    void Start() override {
        FakeSeconds() = 0;
        mStarted = true;
    }
    double Seconds() override { return FakeSeconds(); }
    std::vector<SoakSample> SamplesAfter(size_t known) override {
        while (mStarted && mSamples.size() <= static_cast<size_t>(FakeSeconds())) {
            SoakSample sample;
            sample.seconds = static_cast<double>(mSamples.size());
            mSamples.push_back(sample);
        }
        if (known >= mSamples.size()) return {};
        return std::vector<SoakSample>(mSamples.begin() + static_cast<long>(known), mSamples.end());
    }
    void Finish(SoakRecord& record) override {
        std::vector<SoakSample> rest = SamplesAfter(record.samples.size());
        record.samples.insert(record.samples.end(), rest.begin(), rest.end());
        finished = true;
    }

    bool finished = false;

private:
    std::vector<std::string> mCannotSee;
    std::vector<SoakSample> mSamples;
    bool mStarted = false;
};

}  // namespace soak
