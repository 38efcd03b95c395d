// A fresh world for every test of the game's rules: the fixed map, a new
// game, the frame globals at rest and the headless platform reset.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game/computer.h"
#include "game/world.h"

// The seven states by index.
enum : int { qin, zhao, wei, han, yan, qi, chu };

// Provinces by index, as the tests name them.
enum : int {
    ordos, xianyang, bashu, xihe, shangyong, dai, handan, anyi, daliang, xinzheng, ying, ji, linzi, shangqiu,
    jiaodong, shouchun
};

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Gives the provinces to state c and rebuilds every list and wealth, as
    // every change of owner in the game is followed.
    static void give(int c, std::initializer_list<int> provinceIndices);
    // The four lines of the message log as UTF-8.
    static std::vector<std::string> log();
    // What the headless platform was told: the sounds started ("confirm" or
    // "war") and the message boxes ("CAPTION: TEXT").
    std::vector<std::string> sounds;
    std::vector<std::string> boxes;

    // The sound pair the game hands to its rules: confirmSound, warSound.
    int soundHandles[2] = {-1, -1};
    BattleDisplay display() const;

    // A left click at (x, y) in one main-loop frame: the five click handlers
    // in their order, each given the owner of the selected province anew.
    void leftClick(int x, int y);
    int player = chu;
    int32_t selectedProvince = xinzheng;
    int32_t year = 356;
};

std::string utf8(const char16_t* text);
