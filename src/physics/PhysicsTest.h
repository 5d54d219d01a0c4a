#pragma once
// Physics test: a falling tower of boxes, stepped frame by frame.

double RunCPUPhysicsTest(double dTestDuration);
