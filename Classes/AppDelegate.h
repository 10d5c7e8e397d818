// The application delegate: fixes the view, frame rate and design size,
// preloads the sounds, seeds the stored settings on the first launch and runs
// the loading screen; stops and restarts the frame loop around the trips to
// the background.
#pragma once

#include "engine/application.h"

class AppDelegate : public engine::Application {
  public:
    AppDelegate();
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void initGLContextAttrs() override;

    // The launch as usual, but straight into a level's game scene instead of
    // the loading screen: for level makers, tests and tools.
    bool launchIntoLevel(int level);

  private:
    // Launch steps up to the first scene: view, frame rate, design size, sounds, settings.
    void prepare();
};

// The one delegate of the process, for hosts that create it by name (the Android entry hook).
engine::Application* createApplicationDelegate();
