// The engine's Android entry hook: what the load hook runs once the VM is
// known. It creates the application delegate; the engine's Android backend
// launches it when the drawing surface exists.
#pragma once

#include <jni.h>

namespace engine {
class Application;
}

// Makes the game's one application delegate. The game defines it; the
// library carries a default that makes the stock AppDelegate.

void androidEntryHook(JNIEnv* jniEnv);
