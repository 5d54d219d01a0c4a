#pragma once
// A scene that owns one rigid-body world. The world's parts are public so the
// driver's tests can read back how a scene was built and torn down.

#include <btBulletDynamicsCommon.h>

#include "physics/CommonExampleInterface.h"

class CommonRigidBodyBase : public CommonExampleInterface {
public:
    btAlignedObjectArray<btCollisionShape*> m_collisionShapes;
    btBroadphaseInterface* m_broadphase;
    btCollisionDispatcher* m_dispatcher;
    btConstraintSolver* m_solver;
    btDefaultCollisionConfiguration* m_collisionConfiguration;
    btDiscreteDynamicsWorld* m_dynamicsWorld;

    // Interactive picking; nothing here ever picks, so these stay empty.
    btRigidBody* m_pickedBody;
    btTypedConstraint* m_pickedConstraint;
    int m_savedState;
    btVector3 m_oldPickingPos;
    btVector3 m_hitPos;
    btScalar m_oldPickingDist;

    GUIHelperInterface* m_guiHelper;

    explicit CommonRigidBodyBase(GUIHelperInterface* helper);

    void stepSimulation(float deltaTime) override;
    void exitPhysics() override;
    void renderScene() override {}
    void physicsDebugDraw(int) override {}
    bool mouseMoveCallback(float, float) override { return false; }
    bool mouseButtonCallback(int, int, float, float) override { return false; }
    bool keyboardCallback(int, int) override { return false; }

    virtual void createEmptyDynamicsWorld() {}
    virtual void debugDraw(int) {}
    virtual bool pickBody(const btVector3&, const btVector3&) { return false; }
    virtual bool movePickedBody(const btVector3&, const btVector3&) { return false; }
    virtual void removePickingConstraint();

    btRigidBody* createRigidBody(float mass, const btTransform& startTransform, btCollisionShape* shape,
                                 const btVector4& color);

private:
    void removeAllConstraints();
    void deleteAllCollisionObjects();
    void deleteCollisionShapes();
    void deleteWorldParts();
};
