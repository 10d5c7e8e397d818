// The library's load hook: the JVM runs it once, when the host's System.load
// or System.loadLibrary brings the library in.
#include <jni.h>

#include "AndroidEntry.h"
#include "AndroidInterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "JniInterface.h"
#include "engine/jni_utils.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::jni::setJavaVM(vm);
    setJniInterfaceJavaVM(vm);
    // Before anything asks the holder, so the first request reaches the host.
    InterfaceManagerInstance::setFactory(&AndroidInterfaceManager::create);
    JNIEnv* jniEnv = engine::jni::getEnv();
    if (jniEnv) registerHostNatives(jniEnv);
    androidEntryHook(jniEnv);
    return JNI_VERSION_1_4;
}
