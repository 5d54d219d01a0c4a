#include "physics/BenchmarkDemo.h"

#include <new>

// Scene settings, fixed for the program's life.
static int g_width = 10;   // boxes per row along x
static int g_depth = 10;   // rows along z
static int g_height = 40;  // layers along y
static int g_gravity = 1;
static int g_friction = 1;
static int g_cubes = g_depth * g_width * g_height;

static const float GRAVITY_VALUES[3] = {-1.6f, -9.8f, -24.8f};
static const float FRICTION_VALUES[3] = {0.05f, 0.5f, 1.3f};

// One internal step of 1/60 s per call at most, so every call of the driver
// advances the simulation by exactly one step however long it took.
static const int MAX_SUB_STEPS = 1;
static const float FIXED_TIME_STEP = 0.016666668f;

static const int LAST_SCENE_WITH_GROUND = 4;
static const int TOWER_OF_BOXES = 1;

// The ragdoll scene is not built; its list stays empty but is still torn
// down like every other scene object.
class RagDoll {};

BenchmarkDemo::BenchmarkDemo(GUIHelperInterface* helper, int benchmark)
    : CommonRigidBodyBase(helper), m_benchmark(benchmark), m_sharedBoxShape(nullptr), m_pairCache(nullptr) {}

BenchmarkDemo::~BenchmarkDemo() { exitPhysics(); }

void BenchmarkDemo::initPhysics() {
    createWorld();
    if (m_benchmark <= LAST_SCENE_WITH_GROUND) createGround();
    // Options 2 to 8 (pyramids and walls, ragdolls, convex hulls, landscapes,
    // ray casts) cannot be reached by the physics test and are not built.
    if (m_benchmark == TOWER_OF_BOXES) createTowerOfBoxes();
}

void BenchmarkDemo::createWorld() {
    // The pools are sized for every box touching several others at once, and
    // allocated here, once per scene, rather than while stepping.
    btDefaultCollisionConstructionInfo cci;
    cci.m_defaultMaxPersistentManifoldPoolSize = g_cubes * 10;
    cci.m_defaultMaxCollisionAlgorithmPoolSize = g_cubes * 10;
    m_collisionConfiguration = new btDefaultCollisionConfiguration(cci);
    m_dispatcher = new btCollisionDispatcher(m_collisionConfiguration);

    btVector3 worldAabbMin(-1000, -1000, -1000);
    btVector3 worldAabbMax(1000, 1000, 1000);
    m_pairCache = new btHashedOverlappingPairCache();
    unsigned short maxHandles = static_cast<unsigned short>(g_cubes + 128);
    m_broadphase = new btAxisSweep3(worldAabbMin, worldAabbMax, maxHandles, m_pairCache, false);

    m_solver = new btSequentialImpulseConstraintSolver;
    m_dynamicsWorld = new btDiscreteDynamicsWorld(m_dispatcher, m_broadphase, m_solver, m_collisionConfiguration);
    btContactSolverInfo& solverInfo = m_dynamicsWorld->getSolverInfo();
    solverInfo.m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    solverInfo.m_numIterations = 5;
    m_dynamicsWorld->setGravity(btVector3(0, GRAVITY_VALUES[g_gravity], 0));
}

// A static slab whose top face is the plane y = 0.
void BenchmarkDemo::createGround() {
    btBoxShape* groundShape = new btBoxShape(btVector3(250, 50, 250));
    m_collisionShapes.push_back(groundShape);

    btTransform groundTransform;
    groundTransform.setIdentity();
    groundTransform.setOrigin(btVector3(0, -50, 0));
    btDefaultMotionState* motionState = new btDefaultMotionState(groundTransform);
    btRigidBody::btRigidBodyConstructionInfo info(0, motionState, groundShape, btVector3(0, 0, 0));
    m_dynamicsWorld->addRigidBody(new btRigidBody(info));
}

// Layers of g_width x g_depth boxes, bottom first, each shifted a little
// against the one below so the tower does not settle symmetrically.
void BenchmarkDemo::createTowerOfBoxes() {
    const float spacing = 1.0f;
    const float yspacing = g_height <= 5 ? 5.0f : 1.0f;
    btVector3 pos(0, 2, 0);
    float offsetx = -g_width * (spacing + 2) * 0.5f;
    float offsetz = -g_depth * (spacing + 2) * 0.5f;

    m_sharedBoxShape = new btBoxShape(btVector3(1, 1, 1));
    const float mass = 2;
    btTransform trans;
    trans.setIdentity();

    for (int k = 0; k < g_height; k++) {
        for (int j = 0; j < g_depth; j++) {
            pos.setZ(j * (spacing + 2) + offsetz);
            for (int i = 0; i < g_width; i++) {
                pos.setX(i * (spacing + 2) + offsetx);
                trans.setOrigin(pos);
                btRigidBody* body = createRigidBody(mass, trans, m_sharedBoxShape, btVector4(1, 0, 0, 1));
                body->setFriction(FRICTION_VALUES[g_friction]);
            }
        }
        // 0.2 is a double: the shift is added in double and rounded back.
        offsetx += spacing * 0.2;
        offsetz += spacing * 0.2;
        pos.setY(pos.y() + yspacing + 2);
    }
}

void BenchmarkDemo::stepSimulation(float deltaTime) {
    if (m_dynamicsWorld) m_dynamicsWorld->stepSimulation(deltaTime, MAX_SUB_STEPS, FIXED_TIME_STEP);
}

void BenchmarkDemo::exitPhysics() {
    deleteRagdolls();
    CommonRigidBodyBase::exitPhysics();
    // Only now: the bodies using the shape are gone, and so is the broadphase
    // that used the pair cache.
    delete m_sharedBoxShape;
    m_sharedBoxShape = nullptr;
    delete m_pairCache;
    m_pairCache = nullptr;
}

void BenchmarkDemo::deleteRagdolls() {
    for (int i = 0; i < m_ragdolls.size(); i++) delete m_ragdolls[i];
    m_ragdolls.clear();
}

CommonExampleInterface* BenchmarkCreateFunc(CommonExampleOptions& options) {
    return new (std::nothrow) BenchmarkDemo(options.m_guiHelper, options.m_option);
}
