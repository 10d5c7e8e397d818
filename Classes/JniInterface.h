// The C-linkage bridge to the host activity's static Java methods.
//
// Each function writes its trace line, looks the method up afresh (the
// thread's environment, the thread attached, the class named by className,
// the static method) and calls it; when any step fails the request is dropped
// with one log line, and no Java exception is ever left pending. Requests come
// from the drawing thread; the lookup's environment and class are the calling
// thread's own, so a request from a thread the VM does not know is logged and
// dropped without touching the drawing thread's. The answers the host sends
// back arrive through the native methods bound by registerHostNatives, on any
// thread, and are handled on the drawing thread at the start of its next frame.
#pragma once

#include <jni.h>

extern "C" {

// The JNI environment obtained by the calling thread's last method lookup
// (one per thread; null on a thread that never made a request).
extern thread_local JNIEnv* env;
// The host activity class in JNI slash form; a build setting
// (WOBBITY_HOST_ACTIVITY_CLASS), replaceable before the library is loaded.
extern const char* className;

void pauseAndResumeSonivex(int isResume);
void rateApp();
void showBanner(int bannerNumber);
void hideBanner();
void showVideoAds();
void showLeaderboard(int leaderboardNumber);
void submitScore(int leaderboardNumber, int score);
void showInterstitial(int slot);
void unlockAchievement(int achievementNumber);
void exitGame();
void purchaseItem(int item, int parameter);
void showAchievements();
// The host's answer (any non-zero Java boolean is true); false when the method
// cannot be reached or throws.
bool isInternetConnected();

}  // extern "C"

// Saved by the load hook; every lookup asks it for the thread's environment.
void setJniInterfaceJavaVM(JavaVM* vm);

// Binds the host's six native answer methods on className's class. False
// (logged, exception cleared) when the class or one of the methods is missing;
// the exported Java_ symbols for the built class path still work then.
bool registerHostNatives(JNIEnv* jniEnv);
