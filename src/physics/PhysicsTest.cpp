/*
 * Steps scenes until the time is up and turns the time spent inside the steps into a frame rate.
 * RunCPUPhysicsTest has RunPhysicsFrames do the stepping, which passes the duration of each step
 * to CountPhysicsFrame; the score then comes from the frame count and the summed time. One set of
 * counters runs on across all scene instances. If a scene cannot be made or memory runs out, the
 * result is 0 and nothing is logged.
 */
#include "physics/PhysicsTest.h"

#include <memory>
#include <new>
#include <sstream>

#include "physics/BenchmarkDemo.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"

// Every instance simulates the same first 100 frames of the falling tower.
static const int FRAMES_PER_SCENE = 100;
static const float PHYSICS_FRAME_STEP = 0.016666668f;  // 1/60 s
static const int TOWER_OF_BOXES = 1;
static const int FIRST_COUNTED_FRAME = 30;
static const int FRAMES_PER_RATE_SAMPLE = 10;

static float FloatSeconds(INT64 ns) { return static_cast<float>(ns) / 1.0e9f; }

void CountPhysicsFrame(PhysicsFrameCounters& counters, INT64 stepTime) {
    counters.totalTime += stepTime;
    counters.iterations++;
    // The frame is already counted here, so 29 frames are left out and the 30th is the first to
    // pass. This happens once per run, not once per scene.
    if (counters.iterations < FIRST_COUNTED_FRAME) return;

    counters.sampleTime += stepTime;
    counters.numFrames++;
    counters.dAveFPS = static_cast<float>(counters.numFrames) / FloatSeconds(counters.totalTime);
    // First true at frame 39, when numFrames reaches 10. Ten steps that took 50,000,000 ns
    // together give 10 / 0.05 = 200.
    if (counters.numFrames % FRAMES_PER_RATE_SAMPLE == 0) {
        counters.dCurFPS = static_cast<float>(FRAMES_PER_RATE_SAMPLE) / FloatSeconds(counters.sampleTime);
        counters.sampleTime = 0;
    }
}

double PhysicsFramesPerSecond(int iterations, INT64 totalTime) {
    double elapsedTime = NanosecondsToSeconds(totalTime);
    return iterations / elapsedTime;
}

std::string PhysicsLogMessage(double dFramesPerSecond) {
    std::stringstream message;
    // std::to_string writes six decimals, so a rate of 150 is logged as 150.000000.
    message << "Physics Test: Frames per second = " << std::to_string(dFramesPerSecond);
    return message.str();
}

static std::unique_ptr<CommonExampleInterface> BuildScene(CommonExampleCreateFunc createScene,
                                                          CommonExampleOptions& options) {
    std::unique_ptr<CommonExampleInterface> pDemo(createScene(options));
    // A null scene is passed on as it is; the callers check for it.
    if (pDemo) pDemo->initPhysics();
    return pDemo;
}

// Only the steps are timed; building and tearing down scenes happens between
// clock readings, yet inside the wall-clock window that ends the run.
bool RunPhysicsFrames(CommonExampleCreateFunc createScene, double dTestDuration, PhysicsFrameCounters& counters) {
    CommonExampleOptions options(nullptr, TOWER_OF_BOXES);
    std::unique_ptr<CommonExampleInterface> pDemo = BuildScene(createScene, options);
    if (!pDemo) return false;

    counters.sampleTime = 0;
    counters.totalTime = 0;
    INT64 timerStart = getTimeNSec();
    INT64 timerEndTime = EndTimeSummedInDouble(timerStart, dTestDuration);
    INT64 timerStop = timerStart;

    for (;;) {
        // The step is called on a plain pointer: between the clock readings
        // there is nothing but the step itself.
        CommonExampleInterface* scene = pDemo.get();
        for (int frame = 0; frame < FRAMES_PER_SCENE; frame++) {
            timerStart = getTimeNSec();
            scene->stepSimulation(PHYSICS_FRAME_STEP);
            timerStop = getTimeNSec();
            CountPhysicsFrame(counters, timerStop - timerStart);
            // Tested after the step is counted, so at least one frame runs however short the
            // duration, and the frame that crosses the end still enters the score.
            if (timerStop > timerEndTime) break;
        }
        // The old scene goes before the next is built, so two never exist at once. exitPhysics is
        // not called here; teardown is left to the scene's destructor.
        pDemo.reset();
        // timerStop still holds the last frame's reading, so the condition that ended the inner
        // loop ends this one too.
        if (timerStop > timerEndTime) break;
        pDemo = BuildScene(createScene, options);
        if (!pDemo) return false;
    }
    return true;
}

double RunCPUPhysicsTest(double dTestDuration) {
    PhysicsFrameCounters counters;
    try {
        if (!RunPhysicsFrames(BenchmarkCreateFunc, dTestDuration, counters)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_out << counters.dAveFPS << counters.dCurFPS;

    double dFramesPerSecond = PhysicsFramesPerSecond(counters.iterations, counters.totalTime);
    Logger(PhysicsLogMessage(dFramesPerSecond));
    return dFramesPerSecond;
}
