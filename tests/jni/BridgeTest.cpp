// The Android bridge against a real JVM: requests reaching the host's static
// methods, lookups that fail, requests from other threads, and the host's
// answers reaching the game on its own thread, whichever thread sent them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AndroidInterfaceManager.h"
#include "AppDelegate.h"
#include "InterfaceManagerInstance.h"
#include "JniInterface.h"
#include "JvmHost.h"
#include "engine/application.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/jni_utils.h"
#include "engine/node.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"

using namespace jnitest;
using Lines = std::vector<std::string>;

namespace {

// In the failed lookups tested below, this line comes before the line that names the failure. It
// therefore shows that a request got through its logging, not that Java was reached.
constexpr const char* kEndMethod = "I/JNI: in end method of JniInterface.h";
constexpr float kFrame = 1.0f / 60.0f;

InterfaceManager* activeInterface() {
    return InterfaceManagerInstance::getInstance()->getInterfaceManager();
}

// The VM, the loaded library, className and TestHost's state are shared by the whole test program.
// Set-up therefore puts them back to a known start, and each test gets a settings folder of its
// own.
class BridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(testEnv(), nullptr) << "no Java VM";
        char pattern[] = "/tmp/wobbity-jni-XXXXXX";
        const char* dir = mkdtemp(pattern);
        ASSERT_NE(dir, nullptr);
        settingsDir = dir;
        engine::SettingsStore::getInstance()->setDirectory(settingsDir);
        className = kTestHost;
        setHostConnected(false);
        setHostThrowingMethod("");
        // Both records outlive a test, so what the previous one left is thrown away here.
        // Otherwise the first comparison would see old calls or lines.
        takeJavaCalls();
        clearLines();
        // The sink captures this fixture, so it must be removed before the fixture is destroyed;
        // TearDown does that first.
        engine::setTraceSink([this](const std::string& ev, const engine::TraceFields& fields) {
            traced.push_back(describe(ev, fields));
        });
        gameThread = std::this_thread::get_id();
    }

    void TearDown() override {
        engine::setTraceSink({});
        // The failed-write test installs a hook that refers to a local variable of its body, which
        // is gone by now. The hook has to be dropped before anything below could write settings.
        engine::SettingsStore::setFaultHookForTesting({});
        // The listeners capture this fixture too, so their scene must not run on into the next
        // test.
        engine::Director::getInstance()->reset();
        className = kTestHost;
        // An exception left pending on this thread would disturb the next test's JNI calls. The
        // check also clears it, so just the test that caused it fails.
        EXPECT_FALSE(takePendingException()) << "a Java exception was left pending";
        std::error_code ignored;
        std::filesystem::remove_all(settingsDir, ignored);
    }

    // Turns one trace entry into a line to compare: the event "setting" with fields key, type and
    // value becomes "setting key=LastMicStatus type=bool value=true". A value of a type not
    // handled here leaves the name and "=" with nothing after it.
    static std::string describe(const std::string& ev, const engine::TraceFields& fields) {
        std::string text = ev;
        for (const auto& [name, value] : fields) {
            text += " " + name + "=";
            if (const auto* s = std::get_if<std::string>(&value)) text += *s;
            if (const auto* b = std::get_if<bool>(&value)) text += *b ? "true" : "false";
            if (const auto* n = std::get_if<long long>(&value)) text += std::to_string(*n);
        }
        return text;
    }

    // A running scene whose listeners hear the five custom events of the game
    // and note what the settings file on disk says at that moment.
    void listenToGameEvents() {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        for (const char* name : {"VIDEOSTATUSTRUE", "VIDEOSTATUSFALSE", "SONIVEXSTATUSTRUE",
                                 "SONIVEXSTATUSFALSE", "SONIVEXSETTINGS"}) {
            auto* listener = engine::EventListenerCustom::create(name, [this](engine::EventCustom* event) {
                if (std::this_thread::get_id() != gameThread) ++heardOffGameThread;
                // A new store reads the file again, whereas the shared instance could answer from
                // memory. This is how a test can tell that a setting was written before its event
                // went out.
                const engine::SettingsStore onDisk(settingsDir);
                const bool mic = onDisk.getBoolForKey("LastMicStatus");
                heard.push_back(event->getEventName() + " LastMicStatus=" + (mic ? "true" : "false"));
            });
            engine::Director::getInstance()->getEventDispatcher().addEventListenerWithSceneGraphPriority(
                listener, scene);
        }
    }

    // The thread that runs the frames (the test's own, which also made the VM).
    static void frame() { engine::Director::getInstance()->mainLoop(kFrame); }

    // Removed with its contents in TearDown.
    std::string settingsDir;
    Lines traced;
    Lines heard;
    // The thread that ran SetUp; listeners compare themselves with it and count mismatches in
    // heardOffGameThread.
    std::thread::id gameThread;
    int heardOffGameThread = 0;
};

TEST_F(BridgeTest, LoadHookHandsTheVmOverAndCreatesTheDelegate) {
    EXPECT_EQ(engine::jni::getJavaVM(), javaVM());
    EXPECT_NE(dynamic_cast<AppDelegate*>(engine::Application::getInstance()), nullptr);
    Lines mainLines;
    // These lines were copied when the library was loaded, before the first test, so clearLines in
    // SetUp does not touch them.
    for (const std::string& line : loadLines()) {
        // Finding the text at position 0 makes this a test of how the line starts.
        if (line.rfind("D/main: ", 0) == 0) mainLines.push_back(line);
    }
    EXPECT_EQ(mainLines.size(), 1u) << "the entry hook writes one debug line under \"main\"";
    EXPECT_EQ(loadLines().size(), 1u) << "registering the natives on the test host logs nothing";
    EXPECT_NE(dynamic_cast<AndroidInterfaceManager*>(activeInterface()), nullptr);
    // The answers are also exported under the built class path, for a host loaded without the hook's
    // registration.
    EXPECT_NE(dlsym(RTLD_DEFAULT, WOBBITY_HOST_JNI_PREFIX_STRING "sonivexStatusSuccessed"), nullptr);
    EXPECT_STRNE(WOBBITY_HOST_ACTIVITY_CLASS, kTestHost)
        << "the test host must not rely on the exported names";
}

// One request and its expected traces: javaCall is the method and arguments as TestHost records
// them, without the newline that ends a record, and lines is the Android log in order.
struct RequestCase {
    const char* name;
    std::function<void(InterfaceManager*)> request;
    const char* javaCall;
    Lines lines;
};

TEST_F(BridgeTest, EachRequestReachesItsJavaMethodWithItsArguments) {
    const std::vector<RequestCase> cases = {
        {"OnPauseAndResumeSonivex(1)",
         [](InterfaceManager* m) { m->OnPauseAndResumeSonivex(1); },
         "pauseAndResumeSonivex(1)",
         {}},
        {"OnPauseAndResumeSonivex(0)",
         [](InterfaceManager* m) { m->OnPauseAndResumeSonivex(0); },
         "pauseAndResumeSonivex(0)",
         {}},
        {"RateApplication",
         [](InterfaceManager* m) { m->RateApplication(); },
         "rateApp()",
         {"I/JNI: in rateAppJNI method ", kEndMethod}},
        {"ShowBanner",
         [](InterfaceManager* m) { m->ShowBanner(3); },
         "showBanner(3)",
         {"I/JNI: in showBannerJNI method ", kEndMethod}},
        {"HideBanner",
         [](InterfaceManager* m) { m->HideBanner(); },
         "hideBanner()",
         {"I/JNI: in hideBannerJNI method ", kEndMethod}},
        {"showVideoAds", [](InterfaceManager* m) { m->showVideoAds(); }, "showVideoAds()", {kEndMethod}},
        {"ShowLeaderboard",
         [](InterfaceManager* m) { m->ShowLeaderboard(1); },
         "showLeaderboard(1)",
         {"I/JNI: in showLeaderboardJNI method ", kEndMethod}},
        {"SubmitScore",
         [](InterfaceManager* m) { m->SubmitScore(1, 250); },
         "submitScore(1,250)",
         {"I/JNI: in submitScoreJNI method ", kEndMethod}},
        {"SubmitScore extremes",
         [](InterfaceManager* m) { m->SubmitScore(INT_MIN, INT_MAX); },
         "submitScore(-2147483648,2147483647)",
         {"I/JNI: in submitScoreJNI method ", kEndMethod}},
        {"showInterstitial",
         [](InterfaceManager* m) { m->showInterstitial(1); },
         "showInterstitial(1)",
         {"I/JNI: in showInterstitialJNI method ", kEndMethod}},
        {"UnlockAchievement",
         [](InterfaceManager* m) { m->UnlockAchievement(7); },
         "unlockAchievement(7)",
         {"I/JNI: in unlockAchievementJNI method ", kEndMethod}},
        {"showExitPopUp",
         [](InterfaceManager* m) { m->showExitPopUp(); },
         "exitGame()",
         {"I/JNI: in exitGameJNI method ", kEndMethod}},
        {"purchaseItem",
         [](InterfaceManager* m) { m->purchaseItem(4, -2); },
         "purchaseItem(4,-2)",
         {kEndMethod}},
        {"ShowAchievements",
         [](InterfaceManager* m) { m->ShowAchievements(); },
         "showAchievements()",
         {"I/JNI: in showAchievementsJNI method ", kEndMethod}},
        {"isInternetConnected",
         [](InterfaceManager* m) { m->isInternetConnected(); },
         "isInternetConnected()",
         {"I/JNI: in isInternetConnectedJNI method ", kEndMethod}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearLines();
        c.request(activeInterface());
        // The record has one line per call, so comparing the whole text also fails if a request
        // reaches Java twice or calls a second method.
        EXPECT_EQ(takeJavaCalls(), std::string(c.javaCall) + "\n");
        EXPECT_EQ(androidLines(), c.lines);
        EXPECT_EQ(engineLines(), Lines{});
        EXPECT_FALSE(takePendingException());
    }
    EXPECT_EQ(env, testEnv()) << "env holds the environment of the last lookup";
    EXPECT_EQ(traced, Lines{}) << "a request touches neither the settings nor the events";
}

TEST_F(BridgeTest, MissingMethodIsLoggedAndDropped) {
    // Requests use className at the time they are made, so changing it is enough to send the next
    // one to another class.
    className = kHostWithoutBanner;
    activeInterface()->ShowBanner(2);
    EXPECT_EQ(androidLines(), (Lines{"I/JNI: in showBannerJNI method ", kEndMethod,
                                     "I/JNI: get method id of showBanner error"}));
    EXPECT_EQ(takeJavaCalls(), "");
    // A failed GetStaticMethodID leaves a NoSuchMethodError pending, so this holds only if the
    // bridge cleared it.
    EXPECT_FALSE(takePendingException());
    EXPECT_EQ(engineLines(), Lines{});
    EXPECT_EQ(traced, Lines{});

    // Nothing sticks: the next request on the same class goes through.
    activeInterface()->HideBanner();
    EXPECT_EQ(takeJavaCalls(), "hideBanner()\n");
}

TEST_F(BridgeTest, MissingClassAnswersAndStoresNotConnected) {
    setHostConnected(true);
    // Getting true first matters: the stored answer then has to change for the checks after the
    // failed lookup to pass.
    ASSERT_TRUE(activeInterface()->isInternetConnected());
    // Naming the base class bypasses the virtual override, so this gets the answer the manager
    // stored and does not go through the bridge's own version.
    ASSERT_TRUE(activeInterface()->InterfaceManager::isInternetConnected());
    takeJavaCalls();
    clearLines();

    className = kMissingHost;
    EXPECT_FALSE(activeInterface()->isInternetConnected());
    EXPECT_FALSE(activeInterface()->InterfaceManager::isInternetConnected()) << "the stored answer";
    EXPECT_EQ(androidLines(), (Lines{"I/JNI: in isInternetConnectedJNI method ", kEndMethod,
                                     "I/JNI: Give the correct Class Path"}));
    EXPECT_FALSE(takePendingException());

    clearLines();
    activeInterface()->SubmitScore(1, 10);
    EXPECT_EQ(androidLines().back(), "I/JNI: Give the correct Class Path");
    EXPECT_EQ(takeJavaCalls(), "");
}

TEST_F(BridgeTest, ConnectivityIsWhatTheHostAnswers) {
    // The answer flips both ways, so a stored value stuck at true or at false fails in one of the
    // rounds.
    for (bool answer : {true, false, true}) {
        SCOPED_TRACE(answer);
        setHostConnected(answer);
        EXPECT_EQ(activeInterface()->isInternetConnected(), answer);
        EXPECT_EQ(activeInterface()->InterfaceManager::isInternetConnected(), answer) << "the stored answer";
    }
}

TEST_F(BridgeTest, HostMethodThatThrowsIsLoggedAndCleared) {
    setHostThrowingMethod("submitScore");
    activeInterface()->SubmitScore(1, 10);
    // TestHost records the call and then throws, so this shows that the request did arrive and
    // that the exception came from the host method, not from the lookup.
    EXPECT_EQ(takeJavaCalls(), "submitScore(1,10)\n");
    EXPECT_FALSE(takePendingException());
    EXPECT_EQ(androidLines().back(),
              "I/JNI: exception in submitScore: java.lang.IllegalStateException: host refused submitScore");

    // With the host set to connected, a false answer below can come only from the way the
    // exception is handled.
    setHostConnected(true);
    setHostThrowingMethod("isInternetConnected");
    EXPECT_FALSE(activeInterface()->isInternetConnected()) << "a throwing host does not count as connected";
    EXPECT_FALSE(takePendingException());
}

TEST_F(BridgeTest, RequestFromAThreadTheVmDoesNotKnowIsDroppedAndLeavesTheGameThreadsEnvironment) {
    setHostConnected(true);
    ASSERT_TRUE(activeInterface()->isInternetConnected());
    ASSERT_EQ(env, testEnv());
    takeJavaCalls();
    clearLines();

    // Both variables start with the opposite of what is expected, so they pass only if the thread
    // really changed them: answer from true to false, strangerEnv from a valid pointer to null.
    bool answer = true;
    JNIEnv* strangerEnv = testEnv();
    std::thread stranger([&answer, &strangerEnv] {
        answer = activeInterface()->isInternetConnected();
        strangerEnv = env;
    });
    // The captured log lines have no lock, so they are read after the thread has ended.
    stranger.join();
    EXPECT_FALSE(answer);
    EXPECT_EQ(strangerEnv, nullptr);
    EXPECT_EQ(androidLines(), (Lines{"I/JNI: in isInternetConnectedJNI method ", kEndMethod,
                                     "I/JNI: Failed to get the environment using GetEnv()"}));
    EXPECT_EQ(takeJavaCalls(), "");

    // The other thread saw a null env, yet this one still holds its pointer: env has a separate
    // value on each thread, and a failed lookup elsewhere must not overwrite it.
    EXPECT_EQ(env, testEnv()) << "the game thread's environment is its own";
    activeInterface()->SubmitScore(1, 30);
    EXPECT_EQ(takeJavaCalls(), "submitScore(1,30)\n");
}

TEST_F(BridgeTest, ThreadAttachedToTheVmMakesRequestsWithItsOwnEnvironment) {
    JNIEnv* ownEnv = nullptr;
    JNIEnv* envAfterRequest = nullptr;
    std::thread attached([&ownEnv, &envAfterRequest] {
        // If attaching fails, the thread makes no request, and the null check on ownEnv after the
        // join reports it.
        if (engine::jni::attachCurrentThread(javaVM(), &ownEnv) != JNI_OK) return;
        activeInterface()->SubmitScore(2, 40);
        envAfterRequest = env;
        // JNI requires a native thread to detach before it ends. The two environment pointers are
        // just compared afterwards, not used.
        javaVM()->DetachCurrentThread();
    });
    attached.join();
    ASSERT_NE(ownEnv, nullptr);
    EXPECT_NE(ownEnv, testEnv());
    EXPECT_EQ(envAfterRequest, ownEnv);
    EXPECT_EQ(takeJavaCalls(), "submitScore(2,40)\n");
    EXPECT_EQ(androidLines(), (Lines{"I/JNI: in submitScoreJNI method ", kEndMethod}));
}

// One native answer and its expected effects. For the sonivex rows the preset is the opposite of
// what the answer stores, so the write shows; for the video rows the listeners must hear the
// preset unchanged.
struct AnswerCase {
    const char* native;
    const char* presetMicStatus;  // stored before the answer
    Lines trace;                  // what the answer does to settings and events, in order
    Lines heard;                  // what the listeners heard, with the setting on disk at that moment
    Lines engineLog;
};

TEST_F(BridgeTest, EachNativeAnswerDoesWhatItsRowSays) {
    const std::string purchaseSymbol = std::string(WOBBITY_HOST_JNI_PREFIX_STRING) + "inappPurchaseSuccessed";
    const std::vector<AnswerCase> cases = {
        {"inappPurchaseSuccessed", "true", {}, {}, {"debug: " + purchaseSymbol}},
        {"inappPurchaseFailed", "true", {}, {}, {}},
        {"inVideoAdsSuccessed",
         "true",
         {"event name=VIDEOSTATUSTRUE"},
         {"VIDEOSTATUSTRUE LastMicStatus=true"},
         {}},
        {"inVideoAdsFailed",
         "false",
         {"event name=VIDEOSTATUSFALSE"},
         {"VIDEOSTATUSFALSE LastMicStatus=false"},
         {}},
        {"sonivexStatusSuccessed",
         "false",
         {"setting key=LastMicStatus type=bool value=true", "flush", "event name=SONIVEXSTATUSTRUE"},
         {"SONIVEXSTATUSTRUE LastMicStatus=true"},
         {}},
        {"sonivexStatusFailed",
         "true",
         {"setting key=LastMicStatus type=bool value=false", "flush", "event name=SONIVEXSTATUSFALSE"},
         {"SONIVEXSTATUSFALSE LastMicStatus=false"},
         {}},
    };
    listenToGameEvents();
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.native);
        // Storing the preset is traced as well, which is why traced is cleared after it and before
        // the answer is sent.
        engine::SettingsStore::getInstance()->setBoolForKey("LastMicStatus",
                                                            std::string(c.presetMicStatus) == "true");
        traced.clear();
        heard.clear();
        clearLines();
        // Java calls the native on this same thread, and the answer still has to wait for frame().
        // The delay does not depend on which thread sent it.
        callHostNative(c.native);
        EXPECT_EQ(traced, Lines{}) << "an answer waits for the next frame";
        EXPECT_EQ(engineLines(), Lines{});
        frame();
        EXPECT_EQ(traced, c.trace);
        EXPECT_EQ(heard, c.heard);
        EXPECT_EQ(engineLines(), c.engineLog);
        EXPECT_EQ(androidLines(), Lines{});
        EXPECT_EQ(takeJavaCalls(), "") << "an answer asks nothing of the host";
    }
}

TEST_F(BridgeTest, MicStatusIsOnDiskBeforeTheEventEvenWhenTheFirstWriteFails) {
    // The write of the setting itself fails; only the flush can put it on disk.
    int opens = 0;
    // The count goes up only at the step that opens the temporary file. The first open gets EIO
    // and fails, later ones get 0 and go ahead, so one failed write and one flush leave opens at
    // 2.
    engine::SettingsStore::setFaultHookForTesting([&opens](engine::SettingsFileStep step) {
        return step == engine::SettingsFileStep::OpenTemporary && opens++ == 0 ? EIO : 0;
    });
    listenToGameEvents();
    callHostNative("sonivexStatusSuccessed");
    frame();
    EXPECT_EQ(heard, Lines{"SONIVEXSTATUSTRUE LastMicStatus=true"});
    EXPECT_EQ(opens, 2) << "one failed write, one flush";
}

TEST_F(BridgeTest, RegisteringTheAnswersOnAClassWithoutThemFailsCleanly) {
    JNIEnv* jni = testEnv();
    // The two classes fail in different ways: the first exists but lacks the native methods, the
    // second cannot be found at all. Either must leave one log line and no pending exception.
    for (const char* path : {kHostWithoutBanner, kMissingHost}) {
        SCOPED_TRACE(path);
        className = path;
        clearLines();
        EXPECT_FALSE(registerHostNatives(jni));
        EXPECT_FALSE(takePendingException());
        EXPECT_EQ(androidLines().size(), 1u);
    }
    className = kTestHost;
    // The library already registered its natives on TestHost when it loaded. Doing it again must
    // work and leaves the class ready for the tests that follow.
    EXPECT_TRUE(registerHostNatives(jni));
}

TEST_F(BridgeTest, AnswersFromAJavaThreadAreHandledOnTheGameThreadAtTheNextFrame) {
    listenToGameEvents();
    engine::SettingsStore::getInstance()->setBoolForKey("LastMicStatus", false);
    traced.clear();
    callHostNativesFromJavaThread(
        "sonivexStatusSuccessed,inVideoAdsFailed,inappPurchaseSuccessed,sonivexStatusFailed");
    EXPECT_EQ(traced, Lines{}) << "the Java thread has ended and nothing was handled on it";
    EXPECT_EQ(heard, Lines{});
    EXPECT_EQ(engineLines(), Lines{});

    frame();
    EXPECT_EQ(traced, (Lines{"setting key=LastMicStatus type=bool value=true", "flush",
                             "event name=SONIVEXSTATUSTRUE", "event name=VIDEOSTATUSFALSE",
                             "setting key=LastMicStatus type=bool value=false", "flush",
                             "event name=SONIVEXSTATUSFALSE"}));
    // The video event hears true because answers are handled one by one: the first has already
    // stored true, and the last, which stores false, has not had its turn.
    EXPECT_EQ(heard, (Lines{"SONIVEXSTATUSTRUE LastMicStatus=true", "VIDEOSTATUSFALSE LastMicStatus=true",
                            "SONIVEXSTATUSFALSE LastMicStatus=false"}));
    EXPECT_EQ(heardOffGameThread, 0);
    EXPECT_EQ(engineLines(),
              Lines{"debug: " + std::string(WOBBITY_HOST_JNI_PREFIX_STRING) + "inappPurchaseSuccessed"});

    traced.clear();
    frame();
    EXPECT_EQ(traced, Lines{}) << "each answer is handled once";
}

TEST_F(BridgeTest, AnswersSentWhileFramesRunAreAllHandledOnTheGameThread) {
    constexpr int kAnswers = 500;
    listenToGameEvents();
    startAnsweringFromJavaThread("inVideoAdsSuccessed", kAnswers);
    // Frames run while the host sends; how the answers fall between them does not matter.
    for (int i = 0; i < 100; ++i) frame();
    // Waiting for the sender first means no answer can arrive after the last frame. If the loop
    // handled 320 of the 500, that frame handles the other 180; without it the count could fall
    // short.
    finishAnsweringFromJavaThread();
    frame();
    EXPECT_EQ(heard.size(), static_cast<std::size_t>(kAnswers));
    EXPECT_EQ(heardOffGameThread, 0);
    EXPECT_FALSE(takePendingException());
}

}  // namespace
