// Runs the physics test in this process, one worker, and prints its rate,
// how long one scene instance takes to build and tear down, and the peak
// resident memory. Comparing the peak of a short and a long run shows
// whether scene instances leave anything behind.
//
// Usage: bench_physics [seconds] (default 3)

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "physics/BenchmarkDemo.h"
#include "physics/PhysicsTest.h"
#include "timing/PerformanceTimer.h"

static long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct SceneLifeTimes {
    double buildMs;
    double teardownMs;
};

static SceneLifeTimes TimeOneSceneInstance() {
    CommonExampleOptions options(nullptr, 1);
    INT64 start = getTimeNSec();
    std::unique_ptr<CommonExampleInterface> scene(BenchmarkCreateFunc(options));
    scene->initPhysics();
    INT64 built = getTimeNSec();
    scene.reset();
    INT64 gone = getTimeNSec();
    return {(built - start) / 1e6, (gone - built) / 1e6};
}

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    if (seconds < 0) {
        std::fprintf(stderr, "duration must be 0 or more seconds\n");
        return 2;
    }

    long peakBefore = PeakResidentKiB();
    INT64 start = getTimeNSec();
    double rate = RunCPUPhysicsTest(seconds);
    double wallSeconds = (getTimeNSec() - start) / 1e9;
    long peakAfterRun = PeakResidentKiB();

    const int samples = 5;
    double buildMs = 0, teardownMs = 0;
    for (int i = 0; i < samples; i++) {
        SceneLifeTimes t = TimeOneSceneInstance();
        buildMs += t.buildMs / samples;
        teardownMs += t.teardownMs / samples;
    }

    std::printf("duration          %.1f s (wall %.2f s)\n", seconds, wallSeconds);
    std::printf("physics rate      %.2f frames/s (1 worker, over stepping time)\n", rate);
    std::printf("scene build       %.1f ms (teardown %.1f ms), mean of %d\n", buildMs, teardownMs, samples);
    std::printf("peak RSS          %ld KiB before run, %ld KiB after run\n", peakBefore, peakAfterRun);
    return rate > 0 ? 0 : 1;
}
