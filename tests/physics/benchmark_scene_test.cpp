#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "physics/BenchmarkDemo.h"

namespace {

const float FRAME_STEP = 1.0f / 60.0f;
const int TOWER = 1;

// One tower for the read-only checks: building it is the slow part under
// emulation.
class BuiltTower : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        mTower = new BenchmarkDemo(nullptr, TOWER);
        mTower->initPhysics();
    }
    static void TearDownTestSuite() {
        delete mTower;
        mTower = nullptr;
    }
    static btDiscreteDynamicsWorld& World() { return *mTower->m_dynamicsWorld; }
    static btRigidBody* Body(int index) { return btRigidBody::upcast(World().getCollisionObjectArray()[index]); }
    static BenchmarkDemo* mTower;
};
BenchmarkDemo* BuiltTower::mTower = nullptr;

TEST_F(BuiltTower, HoldsAStaticGroundAndFourThousandBoxes) {
    ASSERT_EQ(World().getNumCollisionObjects(), 4001);

    btRigidBody* ground = Body(0);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->isStaticObject());
    EXPECT_FLOAT_EQ(ground->getCenterOfMassPosition().y(), -50.f);
    ASSERT_EQ(mTower->m_collisionShapes.size(), 1);
    EXPECT_EQ(ground->getCollisionShape(), mTower->m_collisionShapes[0]);

    for (int i = 1; i < 4001; i++) {
        btRigidBody* box = Body(i);
        ASSERT_NE(box, nullptr) << i;
        ASSERT_FLOAT_EQ(box->getInvMass(), 0.5f) << i;
        ASSERT_FLOAT_EQ(box->getFriction(), 0.5f) << i;
        ASSERT_EQ(box->getCollisionShape(), mTower->m_sharedBoxShape) << i;
        ASSERT_NE(box->getMotionState(), nullptr) << i;
        ASSERT_EQ(box->getUserIndex(), -1) << i;
    }
    btVector3 halfExtents = static_cast<btBoxShape*>(mTower->m_sharedBoxShape)->getHalfExtentsWithMargin();
    EXPECT_FLOAT_EQ(halfExtents.x(), 1.f);
}

TEST_F(BuiltTower, PlacesBoxesLayerByLayerRowByRow) {
    struct Placement {
        int boxNumber;  // in creation order, from 1
        float x, y, z;
    };
    const Placement placements[] = {
        {1, -15.f, 2.f, -15.f},      // first box of the bottom layer
        {2, -12.f, 2.f, -15.f},      // next along x
        {11, -15.f, 2.f, -12.f},     // layer 0, row 1, column 0
        {101, -14.8f, 5.f, -14.8f},  // layer 1 starts shifted by 0.2
        {4000, 19.8f, 119.f, 19.8f},
    };
    for (const Placement& p : placements) {
        btVector3 centre = Body(p.boxNumber)->getCenterOfMassPosition();
        EXPECT_NEAR(centre.x(), p.x, 1e-4) << "box " << p.boxNumber;
        EXPECT_FLOAT_EQ(centre.y(), p.y) << "box " << p.boxNumber;
        EXPECT_NEAR(centre.z(), p.z, 1e-4) << "box " << p.boxNumber;
    }
    // The one shift is rounded to single precision exactly as -15 + 0.2.
    EXPECT_EQ(Body(101)->getCenterOfMassPosition().x(), static_cast<float>(-15.0 + 0.2));
}

TEST_F(BuiltTower, ReadsBackGravitySolverAndBroadphase) {
    btVector3 gravity = World().getGravity();
    EXPECT_FLOAT_EQ(gravity.x(), 0.f);
    EXPECT_FLOAT_EQ(gravity.y(), -9.8f);
    EXPECT_FLOAT_EQ(gravity.z(), 0.f);

    btContactSolverInfo defaults;
    const btContactSolverInfo& info = World().getSolverInfo();
    EXPECT_EQ(info.m_numIterations, 5);
    EXPECT_EQ(info.m_solverMode, defaults.m_solverMode | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING);
    EXPECT_NE(defaults.m_solverMode & SOLVER_ENABLE_FRICTION_DIRECTION_CACHING,
              SOLVER_ENABLE_FRICTION_DIRECTION_CACHING);

    auto* sweep = dynamic_cast<btAxisSweep3*>(mTower->m_broadphase);
    ASSERT_NE(sweep, nullptr);
    EXPECT_EQ(sweep->getOverlappingPairCache(), mTower->m_pairCache);
    EXPECT_NE(dynamic_cast<btHashedOverlappingPairCache*>(mTower->m_pairCache), nullptr);
    EXPECT_NE(dynamic_cast<btSequentialImpulseConstraintSolver*>(mTower->m_solver), nullptr);
    EXPECT_EQ(World().getBroadphase(), mTower->m_broadphase);
    EXPECT_EQ(World().getDispatcher(), mTower->m_dispatcher);
}

// Counts the world's internal fixed steps and the simulated time they cover.
struct StepLog {
    int steps = 0;
    double simulatedSeconds = 0;
    static void Record(btDynamicsWorld* world, btScalar timeStep) {
        auto* log = static_cast<StepLog*>(world->getWorldUserInfo());
        log->steps++;
        log->simulatedSeconds += timeStep;
    }
};

// Stepping does not depend on the scene, so a ground-only world keeps the
// hundred steps cheap under emulation.
TEST(BenchmarkScene, EachFrameAdvancesOneFixedStep) {
    BenchmarkDemo scene(nullptr, 0);
    scene.initPhysics();
    StepLog log;
    scene.m_dynamicsWorld->setInternalTickCallback(&StepLog::Record, &log);

    for (int i = 0; i < 100; i++) scene.stepSimulation(FRAME_STEP);
    EXPECT_EQ(log.steps, 100);
    EXPECT_NEAR(log.simulatedSeconds, 100.0 / 60.0, 1e-5);

    // A long frame still takes one step: the simulation falls behind rather
    // than doing more work in the frame.
    scene.stepSimulation(3 * FRAME_STEP);
    EXPECT_EQ(log.steps, 101);
}

TEST(BenchmarkScene, TowerBoxesFallFreelyForTheFirstFrames) {
    BenchmarkDemo scene(nullptr, TOWER);
    scene.initPhysics();
    const int frames = 3;
    for (int i = 0; i < frames; i++) scene.stepSimulation(FRAME_STEP);

    // Semi-implicit Euler: velocity first, then position, once per step.
    double dt = 1.0 / 60.0;
    double expectedY = 2.0 - 9.8 * dt * dt * frames * (frames + 1) / 2;
    btRigidBody* firstBox = btRigidBody::upcast(scene.m_dynamicsWorld->getCollisionObjectArray()[1]);
    EXPECT_NEAR(firstBox->getCenterOfMassPosition().y(), expectedY, 1e-4);
    EXPECT_NEAR(firstBox->getLinearVelocity().y(), -9.8 * dt * frames, 1e-4);
    EXPECT_FLOAT_EQ(firstBox->getCenterOfMassPosition().x(), -15.f);

    scene.exitPhysics();
    EXPECT_EQ(scene.m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene.m_solver, nullptr);
    EXPECT_EQ(scene.m_broadphase, nullptr);
    EXPECT_EQ(scene.m_dispatcher, nullptr);
    EXPECT_EQ(scene.m_collisionConfiguration, nullptr);
    EXPECT_EQ(scene.m_collisionShapes.size(), 0);
    EXPECT_EQ(scene.m_sharedBoxShape, nullptr);
    EXPECT_EQ(scene.m_pairCache, nullptr);
    EXPECT_EQ(scene.m_ragdolls.size(), 0);

    // Tearing down again, or stepping a torn-down scene, does nothing.
    scene.exitPhysics();
    scene.stepSimulation(FRAME_STEP);
    EXPECT_EQ(scene.m_dynamicsWorld, nullptr);
}

// Live blocks Bullet allocated through its allocator since counting began.
std::atomic<long> liveBulletBlocks{0};
void* CountedAlloc(size_t size) {
    liveBulletBlocks++;
    return std::malloc(size);
}
void CountedFree(void* block) {
    if (block != nullptr) liveBulletBlocks--;
    std::free(block);
}

// Every Bullet object (world, solver, bodies, motion states, shapes, the
// pair cache) and the arrays inside them come from Bullet's allocator: a
// built, stepped and torn-down scene gives every block back.
TEST(BenchmarkScene, TearingDownFreesEverythingTheSceneAllocated) {
    liveBulletBlocks = 0;
    btAlignedAllocSetCustom(CountedAlloc, CountedFree);
    long builtBlocks = 0;
    {
        BenchmarkDemo scene(nullptr, TOWER);
        scene.initPhysics();
        scene.stepSimulation(FRAME_STEP);
        builtBlocks = liveBulletBlocks;
        scene.exitPhysics();
        EXPECT_EQ(liveBulletBlocks, 0) << "after exitPhysics, of " << builtBlocks;
    }
    EXPECT_EQ(liveBulletBlocks, 0) << "after the scene";
    btAlignedAllocSetCustom(nullptr, nullptr);
    EXPECT_GT(builtBlocks, 4000) << "the boxes did not come from the counted allocator";
}

TEST(BenchmarkScene, OtherOptionsBuildNoBoxes) {
    struct Case {
        int option;
        int bodies;
    };
    // The ground belongs to the first four options only.
    const Case cases[] = {{0, 1}, {2, 1}, {4, 1}, {-1, 1}, {5, 0}, {8, 0}, {9, 0}};
    for (const Case& c : cases) {
        BenchmarkDemo scene(nullptr, c.option);
        scene.initPhysics();
        EXPECT_EQ(scene.m_dynamicsWorld->getNumCollisionObjects(), c.bodies) << c.option;
        EXPECT_EQ(scene.m_sharedBoxShape, nullptr) << c.option;
    }
}

TEST(BenchmarkScene, FactoryMakesAnUnbuiltSceneOfTheOption) {
    CommonExampleOptions options(nullptr, TOWER);
    std::unique_ptr<CommonExampleInterface> made(BenchmarkCreateFunc(options));
    auto* scene = dynamic_cast<BenchmarkDemo*>(made.get());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->m_benchmark, TOWER);
    EXPECT_EQ(scene->m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene->m_guiHelper, nullptr);
    // Destroying a scene that was never built is harmless.
}

}  // namespace
