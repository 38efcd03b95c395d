#include "game/mapscreen.h"

#include <algorithm>

#include "game/battle.h"
#include "game/computer.h"
#include "game/frame.h"
#include "tests/game/screens_fixture.h"

namespace {

using MapScreenTest = ScreensTest;

std::vector<std::u16string> appended;

TEST_F(MapScreenTest, LogKeepsTheLastFourTextsOldestFirstAndReportsEach) {
    appended.clear();
    appendLogObserver = [](const char16_t* text) { appended.push_back(text); };
    const char16_t* texts[] = {u"m1", u"m2", u"m3", u"m4", u"m5"};
    for (const char16_t* text : texts) {
        wsprintfW(message, u"%s", text);
        appendLog();
    }
    appendLogObserver = nullptr;

    EXPECT_EQ(logCount, 4);
    EXPECT_EQ(std::u16string(logLines[0]), u"m2");
    EXPECT_EQ(std::u16string(logLines[3]), u"m5");
    EXPECT_EQ(appended, (std::vector<std::u16string>{u"m1", u"m2", u"m3", u"m4", u"m5"}));
}

TEST_F(MapScreenTest, LogLineHoldsSixtyThreeCharactersWhateverTheBufferHolds) {
    // A message without its terminator must not run on into the next line.
    std::fill(std::begin(message), std::end(message), u'x');
    appendLog();
    EXPECT_EQ(std::u16string(logLines[0]), std::u16string(63, u'x'));
}

bool drawnAt(const std::vector<std::string>& texts, const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

std::vector<std::string> reportTexts() {
    clearScreen();
    drawBattleReport(-1);
    presentFrame();
    std::vector<std::string> texts;
    for (const headless::DrawCall& call : headless::lastFrame())
        if (call.kind == headless::DrawCall::Text)
            texts.push_back(std::to_string(call.x) + "," + std::to_string(call.y) + " " + call.text);
    return texts;
}

TEST_F(MapScreenTest, BattleReportNamesBothWinnersAndShowsAllyRowsOfAnAllyAtSetUp) {
    // 秦 with its ally 趙 against 魏 with 燕: won by the attacking side.
    formAlliance(0, 1);
    formAlliance(2, 4);
    setupBattle(*battle, 0, 2);
    resolveBattle(*battle);
    decideOutcome(*battle);
    dialogState = Report;

    std::vector<std::string> texts = reportTexts();
    EXPECT_TRUE(drawnAt(texts, "280,100 西河の戦い"));
    EXPECT_TRUE(drawnAt(texts, "270,320 秦・趙の勝利"));
    EXPECT_TRUE(drawnAt(texts, "200,200 趙"));
    EXPECT_TRUE(drawnAt(texts, "200,300 兵士"));
    EXPECT_TRUE(drawnAt(texts, "340,200 燕"));
    EXPECT_TRUE(drawnAt(texts, "200,140 兵士1500"));
    EXPECT_TRUE(drawnAt(texts, "200,160 士気  12"));
}

TEST_F(MapScreenTest, BattleReportDrawsAllyRowsOnlyForAnAllyThatNamesAState) {
    struct Case {
        const char* what;
        bool allyAtSetUp, allyNow;
        int32_t recordAlly;  // written into the record after set-up; -1 leaves it
        bool rows;
    } cases[] = {
        {"allied at set-up and now", true, true, -1, true},
        // Set up without an ally, the record still copies the state's ally
        // value, here the very state it is allied with now: only the flag
        // keeps the rows off.
        {"allied after the set-up", false, true, 4, false},
        {"the alliance ended since", true, false, -1, false},
        {"the record's ally names no state", true, true, 99, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        newGame();
        if (c.allyAtSetUp) formAlliance(6, 4);
        setupBattle(*battle, 6, 3);  // 楚 against 韓
        resolveBattle(*battle);
        decideOutcome(*battle);
        if (c.recordAlly >= 0) battle->attackerAlly = c.recordAlly;
        if (c.allyAtSetUp && !c.allyNow) breakAlliance(6, 4);
        if (!c.allyAtSetUp && c.allyNow) formAlliance(6, 4);
        dialogState = Negotiation;

        std::vector<std::string> texts = reportTexts();
        EXPECT_EQ(drawnAt(texts, "200,200 "), c.rows);
        EXPECT_EQ(drawnAt(texts, "200,300 "), c.rows);
        EXPECT_TRUE(drawnAt(texts, "200,280 兵士"));
    }
}

TEST_F(MapScreenTest, CountryPanelOfTheOwnStateShowsNoStandingTowardsItself) {
    // 楚 at war with 韓 and allied with 燕, looking at its own province.
    countries[6].atWar[3] = countries[3].atWar[6] = true;
    formAlliance(6, 4);
    dialogState = OwnProvinceSelected;
    clearScreen();
    drawCountryPanel(6, 6);
    presentFrame();
    std::vector<std::string> expected = {"0,400 楚",          "0,420 富  1500", "0,440 兵士1500",
                                         "0,460 士気  10",    "100,440 交戦国：韓", "100,460 同盟国：燕"};
    EXPECT_EQ(textsDrawn(), expected);
}

}  // namespace
