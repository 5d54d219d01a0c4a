#pragma once
// What a physics driver knows of a scene: build it, step it, destroy it. The
// graphics, input and VR hooks exist so a scene can be shown interactively;
// this program never calls them.

struct GUIHelperInterface;
class SharedMemoryInterface;
class CommandProcessorCreationInterface;

struct CommonExampleOptions {
    GUIHelperInterface* m_guiHelper;
    int m_option;
    const char* m_fileName;
    SharedMemoryInterface* m_sharedMem;
    CommandProcessorCreationInterface* m_commandProcessorCreation;
    bool m_skipGraphicsUpdate;

    CommonExampleOptions(GUIHelperInterface* helper, int option)
        : m_guiHelper(helper),
          m_option(option),
          m_fileName(nullptr),
          m_sharedMem(nullptr),
          m_commandProcessorCreation(nullptr),
          m_skipGraphicsUpdate(false) {}
};

class CommonExampleInterface {
public:
    virtual ~CommonExampleInterface() {}

    virtual void initPhysics() = 0;
    virtual void exitPhysics() = 0;
    virtual void updateGraphics() {}
    virtual void stepSimulation(float deltaTime) = 0;
    virtual void renderScene() = 0;
    virtual void physicsDebugDraw(int debugFlags) = 0;
    virtual void resetCamera() {}
    // The input callbacks answer whether the scene consumed the event.
    virtual bool mouseMoveCallback(float x, float y) = 0;
    virtual bool mouseButtonCallback(int button, int state, float x, float y) = 0;
    virtual bool keyboardCallback(int key, int state) = 0;
    virtual void vrControllerMoveCallback(int, float*, float*, float, float*) {}
    virtual void vrControllerButtonCallback(int, int, int, float*, float*) {}
    virtual void vrHMDMoveCallback(int, float*, float*) {}
    virtual void vrGenericTrackerMoveCallback(int, float*, float*) {}
    virtual void processCommandLineArgs(int, char**) {}
};

// Makes a new scene, owned by the caller.
typedef CommonExampleInterface* (*CommonExampleCreateFunc)(CommonExampleOptions& options);
