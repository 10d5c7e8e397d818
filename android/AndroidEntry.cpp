#include "AndroidEntry.h"

#include "AppDelegate.h"
#include "engine/android_log.h"

// Weak, so a game file that defines its own factory takes precedence.
__attribute__((weak)) engine::Application* createApplicationDelegate() {
    return new AppDelegate();
}

void androidEntryHook(JNIEnv*) {
    engine::androidLog(engine::AndroidLogPriority::Debug, "main",
                       "androidEntryHook: creating the application delegate");
    // Owned by the engine from here on; it lives until the process ends.
    createApplicationDelegate();
}
