// A fresh headless platform and a new game's world for the tests of the
// entry, the main loop and the screens.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/frame.h"
#include "game/mainloop.h"
#include "game/world.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        ASSERT_EQ(startPlatform(), 0);
        // WinMain frees the world when it ends; a test that ran it leaves
        // none behind.
        if (!provinces) allocateProvinces();
        if (!countries) allocateCountries();
        if (!battle) allocateBattle();
        initProvinceMap();
        newGame();
        dialogState = Idle;
        paused = true;
        frameCount = 0;
        speedLevel = 0;
        musicTrack = 0;
        lastFrameTick = 0;
    }
    void TearDown() override {
        stopPlatform();
        headless::reset();
        if (!provinces) allocateProvinces();
        if (!countries) allocateCountries();
        if (!battle) allocateBattle();
    }

    // The texts of the last presented frame, each as "x,y TEXT".
    static std::vector<std::string> textsDrawn() {
        std::vector<std::string> texts;
        for (const headless::DrawCall& call : headless::lastFrame())
            if (call.kind == headless::DrawCall::Text)
                texts.push_back(std::to_string(call.x) + "," + std::to_string(call.y) + " " + call.text);
        return texts;
    }
};
