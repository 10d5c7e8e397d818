// The host's answers: six native methods of the host activity class.
//
// The host may call them on any thread it has (an SDK's callback usually
// arrives on the UI thread), while the settings store and the event dispatcher
// belong to the drawing thread. So an answer only posts its handling to the
// director, which runs it on the drawing thread at the start of the next
// frame, in the order the answers came.
//
// Their exported names follow the class path the library was built for
// (WOBBITY_HOST_JNI_PREFIX is that path mangled the JNI way), and the load hook
// also binds them with RegisterNatives to whatever class className names, so
// a host under another path works without renaming a symbol.
#include "InterfaceManager.h"
#include "InterfaceManagerInstance.h"
#include "JniInterface.h"
#include "engine/android_log.h"
#include "engine/director.h"
#include "engine/log.h"

#ifndef WOBBITY_HOST_JNI_PREFIX
#error "WOBBITY_HOST_JNI_PREFIX must be the mangled host class prefix (set by the build)"
#endif

#define WOBBITY_JNI_PASTE(prefix, name) prefix##name
#define WOBBITY_JNI_EXPAND(prefix, name) WOBBITY_JNI_PASTE(prefix, name)
#define HOST_NATIVE(name) WOBBITY_JNI_EXPAND(WOBBITY_HOST_JNI_PREFIX, name)

namespace {

using Answer = void (InterfaceManager::*)();

// The interface is looked up on the drawing thread when the answer is handled,
// so it works even if no request was made before. A symbol given is written
// to the engine's log just before the call.
void answerOnDrawingThread(Answer answer, const char* symbolToLog = nullptr) {
    engine::Director::getInstance()->postToMainThread([answer, symbolToLog] {
        if (symbolToLog) engine::log("%s", symbolToLog);
        (InterfaceManagerInstance::getInstance()->getInterfaceManager()->*answer)();
    });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL HOST_NATIVE(inappPurchaseSuccessed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnInAppSuccess, __func__);
}

JNIEXPORT void JNICALL HOST_NATIVE(inappPurchaseFailed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnInAppFailed);
}

JNIEXPORT void JNICALL HOST_NATIVE(inVideoAdsSuccessed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnVideoAdsSuccess);
}

JNIEXPORT void JNICALL HOST_NATIVE(inVideoAdsFailed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnVideoAdsFailed);
}

JNIEXPORT void JNICALL HOST_NATIVE(sonivexStatusSuccessed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnAsonivexStatusSuccessed);
}

JNIEXPORT void JNICALL HOST_NATIVE(sonivexStatusFailed)(JNIEnv*, jclass) {
    answerOnDrawingThread(&InterfaceManager::OnSonivexStatusFailed);
}

}  // extern "C"

namespace {

using HostNative = void(JNICALL*)(JNIEnv*, jclass);

// The JDK's JNINativeMethod has char* fields, the NDK's const char*; a literal fits both after the cast.
JNINativeMethod nativeMethod(const char* name, HostNative function) {
    return {const_cast<char*>(name), const_cast<char*>("()V"), reinterpret_cast<void*>(function)};
}

}  // namespace

bool registerHostNatives(JNIEnv* jniEnv) {
    const JNINativeMethod methods[] = {
        nativeMethod("inappPurchaseSuccessed", &HOST_NATIVE(inappPurchaseSuccessed)),
        nativeMethod("inappPurchaseFailed", &HOST_NATIVE(inappPurchaseFailed)),
        nativeMethod("inVideoAdsSuccessed", &HOST_NATIVE(inVideoAdsSuccessed)),
        nativeMethod("inVideoAdsFailed", &HOST_NATIVE(inVideoAdsFailed)),
        nativeMethod("sonivexStatusSuccessed", &HOST_NATIVE(sonivexStatusSuccessed)),
        nativeMethod("sonivexStatusFailed", &HOST_NATIVE(sonivexStatusFailed)),
    };
    jclass hostClass = className ? jniEnv->FindClass(className) : nullptr;
    if (jniEnv->ExceptionCheck() || !hostClass) {
        jniEnv->ExceptionClear();
        engine::androidLog(engine::AndroidLogPriority::Info, "JNI",
                           "native answers not registered: no class %s", className ? className : "(none)");
        return false;
    }
    const jint result = jniEnv->RegisterNatives(hostClass, methods, sizeof methods / sizeof methods[0]);
    const bool failed = jniEnv->ExceptionCheck() || result != JNI_OK;
    jniEnv->ExceptionClear();
    jniEnv->DeleteLocalRef(hostClass);
    if (failed) {
        engine::androidLog(engine::AndroidLogPriority::Info, "JNI",
                           "native answers not registered: %s lacks one of the six native methods",
                           className);
    }
    return !failed;
}
