#pragma once
// Physics test: a falling tower of boxes, stepped frame by frame.

#include <string>

#include "common/Common.h"
#include "physics/CommonExampleInterface.h"

// The counters of one run. The score counts every frame; the two diagnostic
// rates start at frame 30, once the scene has settled into its stepping.
struct PhysicsFrameCounters {
    int iterations = 0;  // frames stepped, over all scene instances
    int numFrames = 0;   // frames counted for the diagnostic rates
    double dAveFPS = 0;
    double dCurFPS = 0;
    INT64 totalTime = 0;   // ns spent inside the steps
    INT64 sampleTime = 0;  // ns of the steps since the last current-rate sample
};

// Adds one frame that took stepTime ns to the counters.
void CountPhysicsFrame(PhysicsFrameCounters& counters, INT64 stepTime);

// Frames per second of stepping time (not of wall-clock time).
double PhysicsFramesPerSecond(int iterations, INT64 totalTime);

std::string PhysicsLogMessage(double dFramesPerSecond);

// Steps scenes from createScene, a fresh one every 100 frames, until a frame
// ends after dTestDuration seconds. Returns false, with the counters so far,
// if a scene could not be made.
bool RunPhysicsFrames(CommonExampleCreateFunc createScene, double dTestDuration, PhysicsFrameCounters& counters);

double RunCPUPhysicsTest(double dTestDuration);
