// Runs the physics test in this process, one worker, and prints its rate,
// how long one scene instance takes to build and tear down, and the peak
// resident memory after each run: a peak that grows from one repetition to
// the next shows scene instances leaving something behind.

#include <memory>
#include <string>

#include "physics/BenchmarkDemo.h"
#include "physics/PhysicsTest.h"
#include "results/TestCatalog.h"
#include "support/BenchSupport.h"

namespace {

const BenchProgram PROGRAM = {
    "physics",
    "Runs the physics test in this process, one worker, and prints its rate, the\n"
    "build and teardown time of one scene instance and the peak resident memory.",
    {3},  // seconds, then the other defaults of BenchSettings
    {{"-d", "--duration", "SECONDS", 1, MOST_BENCH_SECONDS, &BenchSettings::seconds, "seconds the test runs", nullptr}},
    nullptr,
};

struct SceneLifeTimes {
    double buildMs;
    double teardownMs;
};

SceneLifeTimes TimeOneSceneInstance() {
    CommonExampleOptions options(nullptr, 1);
    int64_t start = getTimeNSec();
    std::unique_ptr<CommonExampleInterface> scene(BenchmarkCreateFunc(options));
    scene->initPhysics();
    int64_t built = getTimeNSec();
    scene.reset();
    int64_t gone = getTimeNSec();
    return {(built - start) / 1e6, (gone - built) / 1e6};
}

void RunPhysicsOnce(int seconds, BenchFigures& figures) {
    BenchResourceUse before = BenchResourceUseNow();
    double rate = RunCPUPhysicsTest(seconds);
    BenchResourceUse after = BenchResourceUseNow();

    const int samples = 5;
    double buildMs = 0, teardownMs = 0;
    for (int i = 0; i < samples; i++) {
        SceneLifeTimes times = TimeOneSceneInstance();
        buildMs += times.buildMs / samples;
        teardownMs += times.teardownMs / samples;
    }

    figures.AddTestResult(CPU_TEST_PHYSICS, rate, nullptr);
    figures.AddRunCost("physics", before, after);
    figures.Add("physics.peak-rss", "  peak resident memory after the run", "MiB", after.peakSelfMiB);
    figures.Add("physics.scene-build", "  scene build, mean of 5", "ms", buildMs);
    figures.Add("physics.scene-teardown", "  scene teardown, mean of 5", "ms", teardownMs);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchProgram(PROGRAM, argc, argv, [](const BenchSettings& settings) {
        return RunWorkloadInThisProcess(PROGRAM, settings, CPU_TEST_PHYSICS,
                                        [&](BenchFigures& figures) { RunPhysicsOnce(settings.seconds, figures); });
    });
}
