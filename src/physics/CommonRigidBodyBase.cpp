/*
 * Adds bodies to a Bullet world and takes that world apart again. The constructor leaves the world
 * and its parts null, so they have to be filled in before createRigidBody, which uses the world
 * unchecked. Teardown goes through exitPhysics and its helpers, which null each freed pointer and
 * clear the shape list, so a second call finds nothing left to delete.
 */
#include "physics/CommonRigidBodyBase.h"

CommonRigidBodyBase::CommonRigidBodyBase(GUIHelperInterface* helper)
    : m_broadphase(nullptr),
      m_dispatcher(nullptr),
      m_solver(nullptr),
      m_collisionConfiguration(nullptr),
      m_dynamicsWorld(nullptr),
      m_pickedBody(nullptr),
      m_pickedConstraint(nullptr),
      m_savedState(0),
      m_oldPickingPos(0, 0, 0),
      m_hitPos(0, 0, 0),
      m_oldPickingDist(0),
      m_guiHelper(helper) {}

void CommonRigidBodyBase::stepSimulation(float deltaTime) {
    if (m_dynamicsWorld) m_dynamicsWorld->stepSimulation(deltaTime);
}

// Bodies go before their shapes, and the world before the parts it uses.
void CommonRigidBodyBase::exitPhysics() {
    removePickingConstraint();
    if (m_dynamicsWorld) {
        removeAllConstraints();
        deleteAllCollisionObjects();
    }
    deleteCollisionShapes();
    deleteWorldParts();
}

void CommonRigidBodyBase::removePickingConstraint() {
    if (!m_pickedConstraint) return;
    if (m_dynamicsWorld) m_dynamicsWorld->removeConstraint(m_pickedConstraint);
    delete m_pickedConstraint;
    m_pickedConstraint = nullptr;
    m_pickedBody = nullptr;
}

// The world does not own its constraints: they are only unhooked here.
void CommonRigidBodyBase::removeAllConstraints() {
    // Counts down because each removal shrinks the list; counting up would skip entries.
    for (int i = m_dynamicsWorld->getNumConstraints() - 1; i >= 0; i--) {
        m_dynamicsWorld->removeConstraint(m_dynamicsWorld->getConstraint(i));
    }
}

void CommonRigidBodyBase::deleteAllCollisionObjects() {
    for (int i = m_dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; i--) {
        btCollisionObject* obj = m_dynamicsWorld->getCollisionObjectArray()[i];
        btRigidBody* body = btRigidBody::upcast(obj);
        // Bullet bodies do not own their motion state, so it is freed here while the body can
        // still be asked for it. upcast gives null for an object that is not a rigid body.
        if (body && body->getMotionState()) delete body->getMotionState();
        m_dynamicsWorld->removeCollisionObject(obj);
        delete obj;
    }
}

void CommonRigidBodyBase::deleteCollisionShapes() {
    // Every entry is deleted, so a shape shared by several bodies may be listed only once.
    for (int i = 0; i < m_collisionShapes.size(); i++) delete m_collisionShapes[i];
    m_collisionShapes.clear();
}

void CommonRigidBodyBase::deleteWorldParts() {
    delete m_dynamicsWorld;
    m_dynamicsWorld = nullptr;
    delete m_solver;
    m_solver = nullptr;
    delete m_broadphase;
    m_broadphase = nullptr;
    delete m_dispatcher;
    m_dispatcher = nullptr;
    // Goes after the dispatcher, which draws on memory pools the configuration owns.
    delete m_collisionConfiguration;
    m_collisionConfiguration = nullptr;
}

btRigidBody* CommonRigidBodyBase::createRigidBody(float mass, const btTransform& startTransform,
                                                  btCollisionShape* shape, const btVector4&) {
    btVector3 localInertia(0, 0, 0);
    // Bullet treats mass 0 as a static body, whose inertia stays zero.
    if (mass != 0.f) shape->calculateLocalInertia(mass, localInertia);

    btDefaultMotionState* motionState = new btDefaultMotionState(startTransform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, localInertia);
    btRigidBody* body = new btRigidBody(info);
    body->setUserIndex(-1);
    // From here deleteAllCollisionObjects frees the body and its motion state, but not the shape.
    m_dynamicsWorld->addRigidBody(body);
    return body;
}
