// Placeholder until the scene lands.
#include "physics/PhysicsTest.h"

double RunCPUPhysicsTest(double) { return 0; }
