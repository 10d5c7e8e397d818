// The desktop's host services: what each request records, the local
// leaderboard of ten best scores, and the consent switch's answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop_services.h"
#include "e2e_support.h"
#include "engine/director.h"
#include "engine/event.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/trace.h"
#include "headless_backend.h"

namespace {

// Lives on the stack here; the game's own copy is kept for the whole process.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Services final : public desktop::DesktopInterfaceManager {
  public:
    using DesktopInterfaceManager::DesktopInterfaceManager;
};
#pragma GCC diagnostic pop

class DesktopServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::setTraceSink([this](const std::string& ev, const engine::TraceFields& fields) {
            if (ev == "host") calls.push_back(std::get<std::string>(fields.at(0).second));
            if (ev == "event") events.push_back(std::get<std::string>(fields.at(0).second));
        });
    }
    void TearDown() override { engine::setTraceSink({}); }

    e2e::TempFolder folder;
    std::vector<std::string> calls;
    std::vector<std::string> events;
};

TEST_F(DesktopServicesTest, TheLeaderboardKeepsTheTenBestScoresAcrossRuns) {
    {
        Services services(true, folder.path().string());
        for (int score : {50, 10, 700, 0, 320, 45, 45, 90, 1200, 15, 5, -30}) services.SubmitScore(1, score);
        services.SubmitScore(2, 99999);  // another board: recorded, not kept
    }
    Services later(true, folder.path().string());
    EXPECT_EQ(later.readLeaderboard(), (std::vector<int>{1200, 700, 320, 90, 50, 45, 45, 15, 10, 5}));
    EXPECT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls.front(), "SubmitScore");
}

TEST_F(DesktopServicesTest, AGarbledLeaderboardFileReadsAsWhatCanBeRead) {
    folder.write("leaderboard.txt", "300\n99999999999999\nnot a score\n12\n");
    Services services(true, folder.path().string());
    EXPECT_EQ(services.readLeaderboard(), (std::vector<int>{300}));
    services.SubmitScore(1, 40);
    EXPECT_EQ(services.readLeaderboard(), (std::vector<int>{300, 40}));
}

TEST_F(DesktopServicesTest, TheConsentSwitchIsAnsweredOnTheNextFrameWithCaptureOff) {
    auto* director = engine::Director::getInstance();
    director->setBackend(std::make_unique<engine::HeadlessBackend>());
    auto* settings = engine::SettingsStore::getInstance();
    settings->setDirectory(folder.file("settings"));
    settings->setBoolForKey("LastMicStatus", true);
    Services services(true, folder.path().string());
    services.OnPauseAndResumeSonivex(1);
    EXPECT_TRUE(events.empty());
    services.deliverAnswers();
    EXPECT_EQ(events, (std::vector<std::string>{"SONIVEXSTATUSFALSE"}));
    EXPECT_FALSE(settings->getBoolForKey("LastMicStatus", true));
    services.deliverAnswers();  // one request, one answer
    EXPECT_EQ(events.size(), 1u);
    services.showExitPopUp();  // no screen to show the question on: recorded only
    EXPECT_EQ(calls, (std::vector<std::string>{"OnPauseAndResumeSonivex", "OnSonivexStatusFailed",
                                               "showExitPopUp"}));
    director->reset();
    settings->setDirectory("");
}

}  // namespace
