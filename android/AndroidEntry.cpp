#include "AndroidEntry.h"

#include "AppDelegate.h"
#include "engine/android_log.h"

void androidEntryHook(JNIEnv*) {
    engine::androidLog(engine::AndroidLogPriority::Debug, "main",
                       "androidEntryHook: creating the application delegate");
    // Owned by the engine from here on; it lives until the process ends.
    createApplicationDelegate();
}
