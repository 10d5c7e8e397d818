// The engine's hold on the Java virtual machine, for Android builds.
//
// The library's load hook hands the VM over once; afterwards any code on a
// thread the VM knows can ask for that thread's JNI environment. Not a lookup
// or call helper: the game's bridge does its own lookups. Never linked into
// the desktop program.
#pragma once

#include <jni.h>

namespace engine::jni {

// Called once by the load hook, before anything asks for an environment.
void setJavaVM(JavaVM* vm);
// Null until the load hook has run.
JavaVM* getJavaVM();

// The calling thread's environment at JNI 1.4, or null (logged) when there is
// no VM or the VM does not know this thread. Threads are never attached here:
// the game runs on the drawing thread, which the VM already knows.
JNIEnv* getEnv();

// AttachCurrentThread, which the desktop JDK and the Android NDK declare with
// different pointer types; a thread that is already attached stays attached.
jint attachCurrentThread(JavaVM* vm, JNIEnv** threadEnv);

}  // namespace engine::jni
