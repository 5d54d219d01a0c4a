#pragma once
// The benchmark scenes. Option 1, a tower of 4000 boxes falling onto a static
// ground, is the one the physics test steps; the other options build only
// the world (and, up to option 4, the ground).

#include "physics/CommonRigidBodyBase.h"

class RagDoll;

class BenchmarkDemo : public CommonRigidBodyBase {
public:
    btAlignedObjectArray<RagDoll*> m_ragdolls;
    int m_benchmark;

    // The base teardown does not reach these two: the box shape all tower
    // boxes share is not listed in m_collisionShapes, and the broadphase
    // does not release a pair cache it was handed. Released by exitPhysics
    // so that building hundreds of scenes in one run does not grow memory.
    btCollisionShape* m_sharedBoxShape;
    btOverlappingPairCache* m_pairCache;

    BenchmarkDemo(GUIHelperInterface* helper, int benchmark);
    ~BenchmarkDemo() override;

    void initPhysics() override;
    void exitPhysics() override;
    void stepSimulation(float deltaTime) override;
    void resetCamera() override {}

private:
    void createWorld();
    void createGround();
    void createTowerOfBoxes();
    void deleteRagdolls();
};

CommonExampleInterface* BenchmarkCreateFunc(CommonExampleOptions& options);
