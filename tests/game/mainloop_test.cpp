/*
 * Tests the main loop on the headless platform: frame pacing across the 31-bit clock wrap, the
 * month clock, the year turn, the end-of-game reports, and WinMain when the platform fails to
 * start. Each test starts from ScreensTest's fresh world and reset loop globals. Tests that run
 * the loop install pump and message-box hooks to close the window and record what is shown.
 */
#include <memory>

#include "game/computer.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/mainloop.h"
#include "game/resources.h"
#include "tests/game/screens_fixture.h"

namespace {

using MainLoopTest = ScreensTest;

// The wait is 16 minus the elapsed milliseconds, never below 0, with times taken modulo 2^31. From
// 0x7FFFFFFA to 2 is 8 elapsed, so 8 is slept.
TEST_F(MainLoopTest, FrameWaitStaysWithinSixteenMillisecondsAcrossTheClockWrap) {
    struct Case {
        uint32_t lastTick, now, sleep;
    } cases[] = {
        {1000, 1005, 11},
        {1000, 1016, 0},
        {1000, 1500, 0},
        {1000, 1000, 16},
        {0x7FFFFFFA, 2, 8},           // wrapped: 6 ms before it, 2 after
        {0x7FFFFFFF, 0x7FFFFFFF, 16},  // at the clock's top value
        {5, 0x7FFFFFF0, 0},           // a long stall, not a wrap
    };
    for (const Case& c : cases) {
        headless::setClockMilliseconds(c.now);
        lastFrameTick = static_cast<int32_t>(c.lastTick);
        waitForNextFrame();
        // Masking to 31 bits measures the sleep the same way even if the clock wraps during it.
        uint32_t slept = (headless::clockMilliseconds() - c.now) & 0x7FFFFFFF;
        EXPECT_EQ(slept, c.sleep) << c.lastTick << " -> " << c.now;
        // After each wait, lastFrameTick must hold the current time, ready for the next frame.
        EXPECT_EQ(static_cast<uint32_t>(lastFrameTick), currentMilliseconds());
    }
}

// At speed 0, frames 50 and 100 advance the month and 49 does not. When paused, nothing moves. The
// default session is month 1 of year 356.
TEST_F(MainLoopTest, MonthClockCountsFramesBySpeedAndStandsStillWhilePaused) {
    struct Case {
        int speed;
        int frame;
        bool paused;
        int monthAfter;
    } cases[] = {
        {0, 50, false, 2}, {0, 49, false, 1}, {0, 100, false, 2}, {3, 10, false, 2},
        {3, 15, false, 1}, {2, 30, false, 2}, {1, 40, true, 1},
    };
    for (const Case& c : cases) {
        GameSession session;
        speedLevel = c.speed;
        frameCount = c.frame;
        paused = c.paused;
        advanceCalendar(session);
        EXPECT_EQ(session.month, c.monthAfter) << c.speed << " " << c.frame;
        EXPECT_EQ(session.year, 356);
    }
}

TEST_F(MainLoopTest, AfterMonthTwelveTheYearTurnsAndTheWorldGrowsInOrder) {
    // 楚 has just taken 新鄭 at 250 with 1000 soldiers left, and a truce.
    provinces[9].owner = 6;
    provinces[9].wealth = 250;
    rebuildProvinceLists();
    recomputeAllWealth();
    countries[6].soldiers = 1000;
    countries[6].truceYears[3] = 1;

    GameSession session;
    session.month = 12;
    paused = false;
    frameCount = 50;
    advanceCalendar(session);

    // Year numbers count down, so month 12 rolling over gives month 1 of 355.
    EXPECT_EQ(session.year, 355);
    EXPECT_EQ(session.month, 1);
    EXPECT_EQ(provinces[9].wealth, 350);
    // Soldiers grow from the wealth of the same update (1850, with 350).
    EXPECT_EQ(countries[6].wealth, 1850);
    EXPECT_EQ(countries[6].soldiers, 1100);
    EXPECT_EQ(countries[6].truceYears[3], 0);
}

// The arrays of -1 stand for no loaded pictures or sounds. They live in the struct so that the
// pointers in resources stay valid for as long as it does.
struct Resources {
    int markers[7] = {-1, -1, -1, -1, -1, -1, -1};
    int speeds[4] = {-1, -1, -1, -1};
    int sounds[2] = {-1, -1};
    GameResources resources;
    Resources() {
        resources.markerPictures = markers;
        resources.speedPictures = speeds;
        resources.sounds = sounds;
    }
};

TEST_F(MainLoopTest, EachEndShowsItsReportAfterTheFrameIsDrawn) {
    enum World { PlayerFallen, PlayerHoldsAll, Year221, FallenInYear221, Running };
    struct Case {
        World world;
        const char* report;  // null: the game goes on
    } cases[] = {
        {PlayerFallen, "あなたの国は滅亡しました。"},
        {PlayerHoldsAll, "あなたは皇帝になりました。"},
        {Year221, "中国の統一はなりませんでした。"},
        {FallenInYear221, "あなたの国は滅亡しました。"},
        {Running, nullptr},
    };
    for (const Case& c : cases) {
        newGame();
        GameSession session;
        session.player = 3;  // 韓, one province: 新鄭
        // Province 9 is 新鄭, 韓's only province, so giving it to 楚 leaves the player with nothing.
        if (c.world == PlayerFallen || c.world == FallenInYear221) provinces[9].owner = 6;
        if (c.world == PlayerHoldsAll)
            for (int i = 0; i < provinceCount; ++i) provinces[i].owner = 3;
        if (c.world == Year221 || c.world == FallenInYear221) session.year = 221;
        rebuildProvinceLists();
        recomputeAllWealth();

        auto boxes = std::make_shared<std::vector<std::string>>();
        headless::setMessageBoxHook([boxes](const std::string& text, const std::string& caption, unsigned) {
            boxes->push_back(caption + " " + text);
            return IDOK;
        });
        int presentsBefore = headless::presentCount();
        // The first pump closes the window, so a running game ends with WindowClosed after one
        // frame.
        headless::setPumpHook([] { headless::closeWindow(); });
        Resources r;
        MainLoopEnd end = runMainLoop(session, r.resources);

        // Exactly one frame is presented before any report box appears.
        EXPECT_EQ(headless::presentCount(), presentsBefore + 1);
        if (c.report) {
            EXPECT_EQ(end, MainLoopEnd::BackToTitle);
            ASSERT_EQ(boxes->size(), 1u);
            EXPECT_EQ((*boxes)[0], std::string("報告 ") + c.report);
        } else {
            EXPECT_EQ(end, MainLoopEnd::WindowClosed);
            EXPECT_TRUE(boxes->empty());
        }
        // Closing the window ends the platform, so it is reset and started again for the next
        // case.
        headless::reset();
        ASSERT_EQ(startPlatform(), 0);
    }
}

TEST_F(MainLoopTest, FailedPlatformStartReturnsMinusOneAndFreesNothing) {
    // The fixture's platform is stopped first, so the failed start is WinMain's own. The world
    // arrays the fixture allocated must survive it, and nothing may be presented.
    stopPlatform();
    headless::reset();
    headless::failNextStart();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), -1);
    EXPECT_NE(provinces, nullptr);
    EXPECT_NE(countries, nullptr);
    EXPECT_NE(battle, nullptr);
    EXPECT_EQ(runningGame, nullptr);
    EXPECT_EQ(headless::presentCount(), 0);
}

}  // namespace
