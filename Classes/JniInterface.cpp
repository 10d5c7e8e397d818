#include "JniInterface.h"

#include <atomic>
#include <cstdarg>
#include <string>

#include "engine/android_log.h"
#include "engine/jni_utils.h"

#ifndef WOBBITY_HOST_ACTIVITY_CLASS
#error "WOBBITY_HOST_ACTIVITY_CLASS must name the host activity class (set by the build)"
#endif

extern "C" {
JNIEXPORT thread_local JNIEnv* env = nullptr;
JNIEXPORT const char* className = WOBBITY_HOST_ACTIVITY_CLASS;
}

namespace {

// Saved once by the load hook, read by whichever thread makes a request.
std::atomic<JavaVM*> g_javaVM{nullptr};
// Found by the current request's lookup and released when the request ends:
// a drawing thread that never returns to Java would otherwise pile up local
// references. A local reference belongs to its thread, so this is the
// thread's own, as env is.
thread_local jclass g_hostClass = nullptr;

constexpr const char* kTag = "JNI";

__attribute__((format(printf, 1, 2))) void logJni(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    engine::androidLogV(engine::AndroidLogPriority::Info, kTag, format, arguments);
    va_end(arguments);
}

// Clears what a failed lookup leaves pending; true if there was something.
bool clearPendingException() {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

void releaseHostClass() {
    if (g_hostClass) env->DeleteLocalRef(g_hostClass);
    g_hostClass = nullptr;
}

// The four steps, all of them on every request.
jmethodID lookUpStaticMethod(const char* methodName, const char* signature) {
    JavaVM* vm = g_javaVM.load();
    if (!vm || vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK) {
        logJni("Failed to get the environment using GetEnv()");
        return nullptr;
    }
    if (engine::jni::attachCurrentThread(vm, &env) < 0) {
        logJni("Failed to get the environment using AttachCurrentThread()");
        return nullptr;
    }
    g_hostClass = className ? env->FindClass(className) : nullptr;
    if (clearPendingException() || !g_hostClass) {
        releaseHostClass();
        logJni("Give the correct Class Path");
        return nullptr;
    }
    jmethodID method = env->GetStaticMethodID(g_hostClass, methodName, signature);
    if (clearPendingException() || !method) {
        releaseHostClass();
        logJni("get method id of %s error", methodName);
        return nullptr;
    }
    return method;
}

// Text of a throwable through its toString(), or a placeholder when even that fails.
std::string describeThrowable(jthrowable thrown) {
    std::string text = "(no description)";
    jclass thrownClass = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(thrownClass, "toString", "()Ljava/lang/String;");
    if (!clearPendingException() && toString) {
        auto* description = static_cast<jstring>(env->CallObjectMethod(thrown, toString));
        if (!clearPendingException() && description) {
            const char* chars = env->GetStringUTFChars(description, nullptr);
            if (chars) {
                text = chars;
                env->ReleaseStringUTFChars(description, chars);
            }
            clearPendingException();
            env->DeleteLocalRef(description);
        }
    }
    env->DeleteLocalRef(thrownClass);
    return text;
}

// A host method that throws is logged and its exception cleared; true if it threw.
bool reportJavaException(const char* methodName) {
    if (!env->ExceptionCheck()) return false;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    const std::string description = thrown ? describeThrowable(thrown) : "(no description)";
    if (thrown) env->DeleteLocalRef(thrown);
    logJni("exception in %s: %s", methodName, description.c_str());
    return true;
}

void logEndMethod() {
    logJni("in end method of JniInterface.h");
}

template <typename... Args>
void callStaticVoid(const char* methodName, const char* signature, Args... arguments) {
    jmethodID method = lookUpStaticMethod(methodName, signature);
    if (!method) return;
    env->CallStaticVoidMethod(g_hostClass, method, arguments...);
    reportJavaException(methodName);
    releaseHostClass();
}

}  // namespace

void setJniInterfaceJavaVM(JavaVM* vm) {
    g_javaVM.store(vm);
}

extern "C" {

void pauseAndResumeSonivex(int isResume) {
    callStaticVoid("pauseAndResumeSonivex", "(I)V", isResume);
}

void rateApp() {
    logEndMethod();
    callStaticVoid("rateApp", "()V");
}

void showBanner(int bannerNumber) {
    logEndMethod();
    callStaticVoid("showBanner", "(I)V", bannerNumber);
}

void hideBanner() {
    logEndMethod();
    callStaticVoid("hideBanner", "()V");
}

void showVideoAds() {
    logEndMethod();
    callStaticVoid("showVideoAds", "()V");
}

void showLeaderboard(int leaderboardNumber) {
    logEndMethod();
    callStaticVoid("showLeaderboard", "(I)V", leaderboardNumber);
}

void submitScore(int leaderboardNumber, int score) {
    logEndMethod();
    callStaticVoid("submitScore", "(II)V", leaderboardNumber, score);
}

void showInterstitial(int slot) {
    logEndMethod();
    callStaticVoid("showInterstitial", "(I)V", slot);
}

void unlockAchievement(int achievementNumber) {
    logEndMethod();
    callStaticVoid("unlockAchievement", "(I)V", achievementNumber);
}

void exitGame() {
    logEndMethod();
    callStaticVoid("exitGame", "()V");
}

void purchaseItem(int item, int parameter) {
    logEndMethod();
    callStaticVoid("purchaseItem", "(II)V", item, parameter);
}

void showAchievements() {
    logEndMethod();
    callStaticVoid("showAchievements", "()V");
}

bool isInternetConnected() {
    logEndMethod();
    jmethodID method = lookUpStaticMethod("isInternetConnected", "()Z");
    if (!method) return false;
    const jboolean answer = env->CallStaticBooleanMethod(g_hostClass, method);
    const bool threw = reportJavaException("isInternetConnected");
    releaseHostClass();
    return !threw && answer != JNI_FALSE;
}

}  // extern "C"
