/*
 * Keeps the process's Java VM pointer and asks it for the calling thread's environment. setJavaVM
 * must come first; the pointer is a plain global without a lock.
 */
#include "engine/jni_utils.h"

#include "engine/android_log.h"

namespace engine::jni {
namespace {
JavaVM* g_javaVM = nullptr;
}  // namespace

void setJavaVM(JavaVM* vm) {
    g_javaVM = vm;
}

JavaVM* getJavaVM() {
    return g_javaVM;
}

JNIEnv* getEnv() {
    if (!g_javaVM) {
        androidLog(AndroidLogPriority::Error, "JniUtils", "no Java VM: the load hook has not run");
        return nullptr;
    }
    JNIEnv* threadEnv = nullptr;
    // The environment belongs to the calling thread, so it is asked for on each call and not
    // stored. A thread the VM does not know gives JNI_EDETACHED, which ends in the logged null
    // below.
    const jint status = g_javaVM->GetEnv(reinterpret_cast<void**>(&threadEnv), JNI_VERSION_1_4);
    if (status != JNI_OK) {
        androidLog(AndroidLogPriority::Error, "JniUtils", "GetEnv failed (%d)", static_cast<int>(status));
        return nullptr;
    }
    return threadEnv;
}

jint attachCurrentThread(JavaVM* vm, JNIEnv** threadEnv) {
#ifdef __ANDROID__
    return vm->AttachCurrentThread(threadEnv, nullptr);
#else
    return vm->AttachCurrentThread(reinterpret_cast<void**>(threadEnv), nullptr);
#endif
}

}  // namespace engine::jni
