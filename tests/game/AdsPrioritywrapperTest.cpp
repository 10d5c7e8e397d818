// Advertisements are spaced 30 seconds apart by the time of day.
#include <gtest/gtest.h>

#include "AdsPrioritywrapper.h"
#include "GameFixture.h"
#include "engine/clock.h"
#include "engine/settings.h"

namespace {

class PacingTest : public GameTest {
  protected:
    void SetUp() override {
        GameTest::SetUp();
        engine::setLocalTimeOfDaySource([this] { return now; });
    }
    void TearDown() override {
        engine::setLocalTimeOfDaySource({});
        GameTest::TearDown();
    }
    // Asks for a paced advertisement at the given time of day; true if it reached the host.
    bool askAt(int timeOfDay) {
        now = timeOfDay;
        const std::size_t before = host.count("showInterstitial");
        AdsPrioritywrapper::getInstance()->showAdvertisement(1);
        return host.count("showInterstitial") > before;
    }
    static int at(int h, int m, int s) { return (h * 60 + m) * 60 + s; }

    int now = 0;
};

TEST_F(PacingTest, RequestsAreSpacedThirtySecondsApart) {
    EXPECT_TRUE(askAt(at(12, 0, 0)));
    EXPECT_FALSE(askAt(at(12, 0, 10)));  // a second pause ten seconds later
    EXPECT_FALSE(askAt(at(12, 0, 29)));
    EXPECT_TRUE(askAt(at(12, 0, 30)));
    EXPECT_EQ(engine::SettingsStore::getInstance()->getIntegerForKey("LAUNCHADSTARTTIME"), at(12, 0, 30));
    EXPECT_EQ(host.calls.back(), "showInterstitial(1)");
}

TEST_F(PacingTest, ComingBackToTheForegroundRestartsTheWait) {
    now = at(8, 0, 0);
    AdsPrioritywrapper::getInstance()->AppEnterForeGround();
    EXPECT_FALSE(askAt(at(8, 0, 20)));
    EXPECT_TRUE(askAt(at(8, 0, 31)));
}

TEST_F(PacingTest, TheStampIsATimeOfDay) {
    EXPECT_TRUE(askAt(at(23, 59, 50)));
    EXPECT_TRUE(askAt(at(0, 0, 5)));  // nearly a whole day apart as stamps
    // The same time of day on another day looks like no time at all.
    EXPECT_FALSE(askAt(at(0, 0, 20)));
}

TEST_F(PacingTest, WithNoStampOnlyTheFirstSecondsAfterMidnightAreRefused) {
    EXPECT_FALSE(askAt(at(0, 0, 29)));
    EXPECT_TRUE(askAt(at(0, 0, 30)));
}

}  // namespace
