/*
 * Starts the one Java VM that the tests share and carries calls between them and the Java class
 * TestHost. A global test environment installs the log captures, creates the VM, points className
 * at TestHost and then loads the library, in that order, so that what loading logs is caught. The
 * helpers look up their TestHost method anew on each call and check for a Java exception after the
 * lookups and after the call. The captured lines sit in plain lists without a lock, filled on
 * whichever thread logs.
 */
#include "JvmHost.h"

#include <gtest/gtest.h>

#include "JniInterface.h"
#include "engine/android_log.h"
#include "engine/log.h"

namespace jnitest {
namespace {

JavaVM* g_vm = nullptr;
std::vector<std::string> g_androidLines;
std::vector<std::string> g_engineLines;
std::vector<std::string> g_loadLines;

}  // namespace

// May be called again to put the captures back after a test has removed them; lines already
// collected stay until clearLines.
void installLogCaptures() {
    engine::setAndroidLogCapture(
        [](engine::AndroidLogPriority priority, const std::string& tag, const std::string& message) {
            g_androidLines.push_back(std::string(1, engine::androidLogLetter(priority)) + "/" + tag + ": " +
                                     message);
        });
    // The answer for a purchase writes a debug line the tests read.
    engine::setMinimumLogLevel(engine::LogLevel::Debug);
    engine::setLogSink([](engine::LogLevel level, const std::string& message) {
        g_engineLines.push_back(std::string(engine::logLevelName(level)) + ": " + message);
    });
}

namespace {

JavaVM* createJavaVM() {
    // The options point into this string, so it has to live until JNI_CreateJavaVM returns.
    std::string classPath = std::string("-Djava.class.path=") + WOBBITY_JNI_CLASS_DIR;
    JavaVMOption options[] = {
        {const_cast<char*>(classPath.c_str()), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        // No hsperfdata files in /tmp, and fewer threads to start.
        {const_cast<char*>("-XX:-UsePerfData"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = sizeof options / sizeof options[0];
    args.options = options;
    // An option the VM does not know makes creation fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* created = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &args) != JNI_OK) return nullptr;
    return vm;
}

// The ASSERT macros return from this function only, so after a failed lookup the caller carries on
// with the failure recorded. arguments may be null for a method that takes none.
void callTestHost(const char* method, const char* signature, jvalue* arguments) {
    JNIEnv* jni = testEnv();
    jclass host = jni->FindClass(kTestHost);
    ASSERT_FALSE(takePendingException()) << "finding " << kTestHost;
    ASSERT_NE(host, nullptr);
    jmethodID id = jni->GetStaticMethodID(host, method, signature);
    ASSERT_FALSE(takePendingException()) << "finding " << method << signature;
    jni->CallStaticVoidMethodA(host, id, arguments);
    EXPECT_FALSE(takePendingException()) << "calling " << method;
    jni->DeleteLocalRef(host);
}

// Creates the VM and loads the library once, before the first test.
class JvmEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        installLogCaptures();
        g_vm = createJavaVM();
        ASSERT_NE(g_vm, nullptr) << "could not create the Java VM";
        // The host class under test; the built default is the real activity's path.
        className = kTestHost;
        JNIEnv* jni = testEnv();
        jvalue path;
        path.l = jni->NewStringUTF(WOBBITY_BRIDGE_LIBRARY);
        callTestHost("loadBridge", "(Ljava/lang/String;)V", &path);
        // This thread does not return to Java, which would free local references by itself, so
        // they are deleted by hand here and in the helpers.
        jni->DeleteLocalRef(path.l);
        g_loadLines = g_androidLines;
    }
};

// Initialising this constant registers the environment before main runs. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] const ::testing::Environment* const kJvmEnvironment =
    ::testing::AddGlobalTestEnvironment(new JvmEnvironment());

}  // namespace

JavaVM* javaVM() {
    return g_vm;
}

// Gives the environment of the calling thread: null before the VM exists and on a thread that is
// not attached to it.
JNIEnv* testEnv() {
    JNIEnv* jni = nullptr;
    if (!g_vm || g_vm->GetEnv(reinterpret_cast<void**>(&jni), JNI_VERSION_1_4) != JNI_OK) return nullptr;
    return jni;
}

std::vector<std::string>& androidLines() {
    return g_androidLines;
}

std::vector<std::string>& engineLines() {
    return g_engineLines;
}

const std::vector<std::string>& loadLines() {
    return g_loadLines;
}

void clearLines() {
    g_androidLines.clear();
    g_engineLines.clear();
}

// Looks at the calling thread's exception only, and needs that thread to be attached, since the
// environment is used unchecked.
bool takePendingException() {
    JNIEnv* jni = testEnv();
    if (!jni->ExceptionCheck()) return false;
    jni->ExceptionDescribe();
    jni->ExceptionClear();
    return true;
}

// A failed lookup returns a text in brackets that matches no expected record, so the comparing
// test fails and shows the reason.
std::string takeJavaCalls() {
    JNIEnv* jni = testEnv();
    jclass host = jni->FindClass(kTestHost);
    if (takePendingException() || !host) return "(no TestHost)";
    jmethodID id = jni->GetStaticMethodID(host, "takeCalls", "()Ljava/lang/String;");
    if (takePendingException() || !id) return "(no takeCalls)";
    auto* taken = static_cast<jstring>(jni->CallStaticObjectMethod(host, id));
    std::string calls;
    if (!takePendingException() && taken) {
        const char* chars = jni->GetStringUTFChars(taken, nullptr);
        calls = chars;
        jni->ReleaseStringUTFChars(taken, chars);
        jni->DeleteLocalRef(taken);
    }
    jni->DeleteLocalRef(host);
    return calls;
}

void setHostConnected(bool answer) {
    jvalue argument;
    argument.z = answer ? JNI_TRUE : JNI_FALSE;
    callTestHost("setConnected", "(Z)V", &argument);
}

void setHostThrowingMethod(const char* name) {
    JNIEnv* jni = testEnv();
    jvalue argument;
    argument.l = jni->NewStringUTF(name);
    callTestHost("setThrowingMethod", "(Ljava/lang/String;)V", &argument);
    jni->DeleteLocalRef(argument.l);
}

void callHostNative(const char* name) {
    callTestHost(name, "()V", nullptr);
}

void callHostNativesFromJavaThread(const char* names) {
    JNIEnv* jni = testEnv();
    jvalue argument;
    argument.l = jni->NewStringUTF(names);
    callTestHost("answerFromThread", "(Ljava/lang/String;)V", &argument);
    jni->DeleteLocalRef(argument.l);
}

// Returns while the Java thread is still sending, so finishAnsweringFromJavaThread must follow
// before the answers are counted.
void startAnsweringFromJavaThread(const char* name, int count) {
    JNIEnv* jni = testEnv();
    jvalue arguments[2];
    arguments[0].l = jni->NewStringUTF(name);
    arguments[1].i = count;
    callTestHost("startAnswering", "(Ljava/lang/String;I)V", arguments);
    jni->DeleteLocalRef(arguments[0].l);
}

void finishAnsweringFromJavaThread() {
    callTestHost("finishAnswering", "()V", nullptr);
}

}  // namespace jnitest
