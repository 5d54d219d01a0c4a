#include <gtest/gtest.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "physics/PhysicsTest.h"
#include "support/ScratchDirectory.h"

namespace {

// A scene that only counts what the driver does to it, and can make one of
// its frames slow so a run ends exactly there.
class CountingScene : public CommonExampleInterface {
public:
    static int created, built, destroyed, maxFramesInOneScene;
    static int slowFrame;           // frame of the run (from 1) that sleeps
    static useconds_t slowMicros;   // how long it sleeps
    static useconds_t frameMicros;  // how long every other frame sleeps
    static int framesInRun;

    static void Reset(int slow, useconds_t slowFor, useconds_t every) {
        created = built = destroyed = maxFramesInOneScene = framesInRun = 0;
        slowFrame = slow;
        slowMicros = slowFor;
        frameMicros = every;
    }
    static CommonExampleInterface* Create(CommonExampleOptions& options) {
        EXPECT_EQ(options.m_option, 1);
        EXPECT_EQ(options.m_guiHelper, nullptr);
        created++;
        return new CountingScene;
    }

    ~CountingScene() override { destroyed++; }
    void initPhysics() override { built++; }
    void exitPhysics() override {}
    void stepSimulation(float deltaTime) override {
        EXPECT_EQ(deltaTime, 0.016666668f);
        framesInRun++;
        if (++mFrames > maxFramesInOneScene) maxFramesInOneScene = mFrames;
        if (framesInRun == slowFrame) {
            usleep(slowMicros);
        } else if (frameMicros) {
            usleep(frameMicros);
        }
    }
    void renderScene() override {}
    void physicsDebugDraw(int) override {}
    bool mouseMoveCallback(float, float) override { return false; }
    bool mouseButtonCallback(int, int, float, float) override { return false; }
    bool keyboardCallback(int, int) override { return false; }

private:
    int mFrames = 0;
};
int CountingScene::created, CountingScene::built, CountingScene::destroyed;
int CountingScene::maxFramesInOneScene, CountingScene::slowFrame, CountingScene::framesInRun;
useconds_t CountingScene::slowMicros, CountingScene::frameMicros;

CommonExampleInterface* CreateNothing(CommonExampleOptions&) { return nullptr; }

TEST(PhysicsDriver, DurationZeroStepsOneFrameOfOneScene) {
    CountingScene::Reset(0, 0, 0);
    PhysicsFrameCounters counters;
    ASSERT_TRUE(RunPhysicsFrames(&CountingScene::Create, 0, counters));
    EXPECT_EQ(counters.iterations, 1);
    EXPECT_EQ(counters.numFrames, 0);
    EXPECT_EQ(CountingScene::created, 1);
    EXPECT_EQ(CountingScene::built, 1);
    EXPECT_EQ(CountingScene::destroyed, 1);
    EXPECT_GT(counters.totalTime, 0);
}

// The slow frame is the last of the first scene: the run ends there and no
// second scene is built for it.
TEST(PhysicsDriver, RunEndingOnTheHundredthFrameBuildsNoFurtherScene) {
    CountingScene::Reset(100, 400000, 0);
    PhysicsFrameCounters counters;
    ASSERT_TRUE(RunPhysicsFrames(&CountingScene::Create, 0.3, counters));
    EXPECT_EQ(counters.iterations, 100);
    EXPECT_EQ(counters.numFrames, 71);
    EXPECT_EQ(CountingScene::created, 1);
    EXPECT_EQ(CountingScene::destroyed, 1);
    EXPECT_GE(counters.totalTime, 400000000);
}

// Frames of at least 1 ms for 1 s: a few hundred frames over several scenes
// (more than 100 frames even when a loaded machine stretches each frame to
// several milliseconds), each scene stepped at most 100 times and all of
// them destroyed.
TEST(PhysicsDriver, FreshSceneEveryHundredFramesAndScoreOverSteppingTime) {
    CountingScene::Reset(0, 0, 1000);
    PhysicsFrameCounters counters;
    ASSERT_TRUE(RunPhysicsFrames(&CountingScene::Create, 1.0, counters));
    ASSERT_GT(counters.iterations, 100);
    EXPECT_EQ(CountingScene::framesInRun, counters.iterations);
    EXPECT_EQ(CountingScene::maxFramesInOneScene, 100);
    EXPECT_EQ(CountingScene::created, (counters.iterations + 99) / 100);
    EXPECT_EQ(CountingScene::built, CountingScene::created);
    EXPECT_EQ(CountingScene::destroyed, CountingScene::created);
    EXPECT_EQ(counters.numFrames, counters.iterations - 29);
    EXPECT_GE(counters.totalTime, counters.iterations * 1000000LL);

    double score = PhysicsFramesPerSecond(counters.iterations, counters.totalTime);
    EXPECT_DOUBLE_EQ(score, counters.iterations / (counters.totalTime / 1e9));
    EXPECT_LE(score, 1000.0);
}

TEST(PhysicsDriver, SceneThatCannotBeMadeEndsTheRun) {
    PhysicsFrameCounters counters;
    EXPECT_FALSE(RunPhysicsFrames(&CreateNothing, 1, counters));
    EXPECT_EQ(counters.iterations, 0);
}

TEST(PhysicsCounters, DiagnosticRatesStartAtFrameThirtyAndSampleEveryTen) {
    const INT64 millisecond = 1000000;
    PhysicsFrameCounters counters;
    for (int frame = 1; frame <= 29; frame++) CountPhysicsFrame(counters, millisecond);
    EXPECT_EQ(counters.iterations, 29);
    EXPECT_EQ(counters.numFrames, 0);
    EXPECT_EQ(counters.sampleTime, 0);
    EXPECT_EQ(counters.dAveFPS, 0);

    for (int frame = 30; frame <= 128; frame++) CountPhysicsFrame(counters, millisecond);
    EXPECT_EQ(counters.numFrames, 99);
    EXPECT_EQ(counters.sampleTime, 9 * millisecond);  // frames since the 90th counted

    CountPhysicsFrame(counters, 3 * millisecond);  // frame 129: the 10th sample
    EXPECT_EQ(counters.iterations, 129);
    EXPECT_EQ(counters.numFrames, 100);
    EXPECT_EQ(counters.sampleTime, 0);
    EXPECT_EQ(counters.totalTime, 131 * millisecond);
    EXPECT_EQ(counters.dCurFPS, static_cast<double>(10.0f / 0.012f));
    EXPECT_EQ(counters.dAveFPS, static_cast<double>(100.0f / 0.131f));
}

TEST(PhysicsScore, CountsEveryFrameOverSteppingTime) {
    EXPECT_DOUBLE_EQ(PhysicsFramesPerSecond(300, 2500000000LL), 120.0);
    EXPECT_DOUBLE_EQ(PhysicsFramesPerSecond(1, 4000000), 250.0);
    EXPECT_EQ(PhysicsLogMessage(120.0), "Physics Test: Frames per second = 120.000000");
}

// The real scene, for a duration of 0: one build, one frame, one log line.
TEST(PhysicsTest, ZeroDurationRunLogsItsRate) {
    ScratchWorkingDirectory scratch;
    double rate = RunCPUPhysicsTest(0);
    std::string log = LogText();

    EXPECT_GT(rate, 0);
    std::regex line("[0-9]+\\.[0-9]{6}: Physics Test: Frames per second = [0-9]+\\.[0-9]{6}\n");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
    EXPECT_NE(log.find(PhysicsLogMessage(rate)), std::string::npos) << rate;
}

}  // namespace
