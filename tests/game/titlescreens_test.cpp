/*
 * Tests the title and state-selection screens on the headless platform. Hit tests map the mouse
 * globals to title buttons and province owners. drive installs a pump hook that scripts the
 * cursor, the buttons and the window close pass by pass, which checks that a choice is taken on
 * the press but the screen ends only on release. A closed window ends either screen at once. The
 * last test checks the draw calls of one title frame.
 */
#include "game/titlescreens.h"

#include <functional>

#include "game/input.h"
#include "tests/game/screens_fixture.h"

namespace {

using TitleScreenTest = ScreensTest;

// Button 0 covers y from 181 to 199 and button 1 from 201 to 219. The values 180, 200 and 220
// miss, and x makes no difference from 0 to 639.
TEST_F(TitleScreenTest, TitleBandsAreStrictOnBothSidesAtAnyX) {
    struct Case {
        int x, y, button;
    } cases[] = {
        {300, 180, -1}, {300, 181, 0}, {0, 190, 0},   {639, 199, 0}, {300, 200, -1},
        {300, 201, 1},  {5, 219, 1},   {300, 220, -1}, {300, 100, -1},
    };
    for (const Case& c : cases) {
        mouseX = c.x;
        mouseY = c.y;
        EXPECT_EQ(titleButtonAt(), c.button) << c.x << "," << c.y;
    }
}

// With the marker at 163, hits run from 164 to 194 on each axis, and 163 and 195 miss.
TEST_F(TitleScreenTest, ProvinceBoxesAreTheStrictInsideOfTheMarker) {
    // オルドス's marker is at (163, 163), 新鄭's (韓) at (317, 248).
    struct Case {
        int x, y, owner;
    } cases[] = {
        {164, 164, 0}, {194, 194, 0}, {163, 170, -1}, {195, 170, -1}, {170, 163, -1},
        {170, 195, -1}, {318, 249, 3}, {348, 279, 3}, {10, 10, -1},
    };
    for (const Case& c : cases) {
        mouseX = c.x;
        mouseY = c.y;
        EXPECT_EQ(provinceOwnerAt(), c.owner) << c.x << "," << c.y;
    }
}

// Drives the screen loop: at each pumpMessages, step(n) sets the input for
// the pass that follows (n counts the pumps from 1).
void drive(std::function<void(int)> step) {
    // The counter sits in a shared_ptr so the hook's copy keeps it alive after drive returns.
    auto pumps = std::make_shared<int>(0);
    headless::setPumpHook([pumps, step] { step(++*pumps); });
}

const int noPictures[7] = {-1, -1, -1, -1, -1, -1, -1};
const int noSounds[2] = {-1, -1};

TEST_F(TitleScreenTest, HitIsTakenOnThePressButTheScreenEndsOnRelease) {
    int releasedAtPump = 0;
    drive([&](int pump) {
        // The press on pump 1 lands on the start band. Release comes on pump 5, so the loop
        // presents five frames and pumps five times before ending.
        if (pump == 1) {
            headless::setCursor(300, 190);  // start
            headless::setButtons(1);
        }
        // Moving onto the quit band while held changes nothing.
        if (pump == 3) headless::setCursor(300, 210);
        if (pump == 5) {
            headless::setButtons(0);
            releasedAtPump = pump;
        }
    });
    EXPECT_EQ(runTitleScreen(-1, noPictures, -1, -1, noSounds), 0);
    EXPECT_EQ(releasedAtPump, 5);
    // The pass after the release ends the loop before it pumps again.
    EXPECT_EQ(headless::pumpCount(), 5);
    EXPECT_EQ(headless::presentCount(), 5);
}

TEST_F(TitleScreenTest, PressThatPicksAStateIsReleasedBeforeTheGame) {
    drive([&](int pump) {
        if (pump == 1) {
            // The point (320, 260) lies inside 新鄭's box (318 to 348, 249 to 279), so the choice is
            // 韓, state 3.
            headless::setCursor(320, 260);  // 新鄭, 韓
            headless::setButtons(1);
        }
        if (pump == 3) headless::setButtons(0);
    });
    EXPECT_EQ(runSelectionScreen(-1, noPictures, noSounds), 3);
    EXPECT_EQ(getMouseButtons() & 1, 0);
}

TEST_F(TitleScreenTest, ClosingTheWindowEndsEitherScreenAtOnceEvenWhileHeld) {
    struct Case {
        bool title;
        int result;
    } cases[] = {{true, 1}, {false, -2}};
    for (const Case& c : cases) {
        headless::reset();
        ASSERT_EQ(startPlatform(), 0);
        drive([&](int pump) {
            if (pump == 1) {
                headless::setCursor(300, 190);
                headless::setButtons(1);
            }
            if (pump == 2) headless::closeWindow();
        });
        int result = c.title ? runTitleScreen(-1, noPictures, -1, -1, noSounds)
                             : runSelectionScreen(-1, noPictures, noSounds);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(headless::pumpCount(), 2);
    }
}

TEST_F(TitleScreenTest, TitleScreenDrawsMapMarkersTitleAndButtons) {
    clearScreen();
    drawTitleScreen(-1, noPictures, -1, -1);
    presentFrame();
    std::vector<std::string> expected = {"290,180 開　始", "290,200 終　了"};
    EXPECT_EQ(textsDrawn(), expected);
    // Index 1 is the first marker after the map, drawn at オルドス's position with keyed set.
    EXPECT_EQ(headless::lastFrame().size(), 1u + 16u + 1u + 2u + 2u);
    const headless::DrawCall& marker = headless::lastFrame()[1];
    EXPECT_EQ(marker.x, 163);
    EXPECT_EQ(marker.y, 163);
    EXPECT_TRUE(marker.keyed);
}

}  // namespace
