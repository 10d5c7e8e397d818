// The C-linkage bridge to the host activity's static Java methods.
//
// Each function writes its trace line, looks the method up afresh (the
// thread's environment, the thread attached, the class named by className,
// the static method) and calls it; when any step fails the request is dropped
// with one log line, and no Java exception is ever left pending. Everything
// here runs on the drawing thread. The answers the host sends back arrive
// through the native methods bound by registerHostNatives.
#pragma once

#include <jni.h>

extern "C" {

// The JNI environment obtained by the last method lookup.
extern JNIEnv* env;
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
