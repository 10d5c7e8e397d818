// The application: the one object through which the engine hands control to
// the game at launch and on the trips to the background and back.
//
// The game derives its delegate from Application; exactly one exists. The
// host (the desktop program, the Android entry hook, a test) creates it, calls
// launch() once, and calls enterBackground()/enterForeground() when the window
// or activity is lost and regained. Not the frame loop: that is the director's.
#pragma once

#include <string>

namespace engine {

struct GLContextAttrs {
    int redBits = 8;
    int greenBits = 8;
    int blueBits = 8;
    int alphaBits = 8;
    int depthBits = 24;
    int stencilBits = 8;
};

class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The one application, or null before it is created.
    static Application* getInstance();

    // In the engine's table in this order: launch, background, foreground,
    // drawing-surface attributes.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual void initGLContextAttrs() {}

    static void setGLContextAttrs(const GLContextAttrs& attrs);
    static GLContextAttrs getGLContextAttrs();

    // Asks for the surface attributes, then runs the launch; false if the game refused.
    bool launch();
    void enterBackground();
    void enterForeground();
    bool isInBackground() const { return m_inBackground; }

    // Opens a web address in the system browser (never through a shell).
    bool openURL(const std::string& address);

  private:
    bool m_inBackground = false;
};

}  // namespace engine
