/*
 * Drives the map screen's click handling through leftClick and checks the dialog state, the sounds
 * and the selected province afterwards. It then follows whole flows: declaring war and settling
 * the battle, closing a lost battle's report, answering alliance questions, toggling pause and
 * stepping the speed with the wheel. Each case sets the shared globals the handlers read before it
 * calls them: dialogState, frameCount, selectedProvince, paused and sounds. frameCount gates
 * marker clicks, report closing and pause toggling at thresholds near 30, as the tables show.
 */
#include "game/commands.h"

#include "game/battle.h"
#include "game/frame.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/game/world_fixture.h"

namespace {

// The player (楚) has declared war on 韓 and the battle waits in the record.
void pendingBattle() {
    // Negotiation and Report act on the record, so those rows need a resolved and decided battle
    // in it.
    setupBattle(*battle, chu, han);
    resolveBattle(*battle);
    decideOutcome(*battle);
}

// The change for rows that need no adjustment after newGame.
void nothing() {}

// Any x: buttons are bands of rows.
constexpr int anyX = 600;

}  // namespace

TEST_F(WorldTest, ClicksMoveTheMapScreenThroughItsStates) {
    struct Row {
        const char* what;
        DialogState from;
        int32_t frames;
        void (*change)();
        int x, y;
        DialogState to;
        std::vector<std::string> sounds;
        // The expected selectedProvince afterwards. The default equals the value set before every
        // click, so only rows that select a marker name one.
        int32_t selected = xinzheng;
    };
    // Rows at y 410 and 430 hit the war and alliance bands, and 450 and 470 hit はい and いいえ. Rows
    // 400, 440 and 460 fall just outside. The point 330,260 lies on 新鄭's marker, while x 317 or y
    // 280 just misses it. A marker is taken at 30 frames but not at 29. A report stays at 30
    // frames and closes at 31.
    const Row table[] = {
        {"war band", ForeignProvinceSelected, 0, nothing, anyX, 410, ConfirmWar, {"confirm"}},
        {"war band edge rows hit nothing", ForeignProvinceSelected, 0, nothing, anyX, 400, Idle, {}},
        {"war under truce, menu stays at first", ForeignProvinceSelected, 29,
         [] { countries[chu].truceYears[han] = 2; }, anyX, 410, ForeignProvinceSelected, {}},
        {"war under truce, then the menu closes", ForeignProvinceSelected, 30,
         [] { countries[chu].truceYears[han] = 2; }, anyX, 410, Idle, {}},
        {"no war on an ally", ForeignProvinceSelected, 0, [] { formAlliance(chu, han); }, anyX, 410,
         ForeignProvinceSelected, {}},
        {"no war twice", ForeignProvinceSelected, 0, [] { countries[chu].atWar[han] = true; }, anyX, 410,
         ForeignProvinceSelected, {}},
        {"no war without a border", ForeignProvinceSelected, 0, [] { give(qi, {ying, shouchun}); },
         anyX, 410, ForeignProvinceSelected, {}},
        {"alliance band", ForeignProvinceSelected, 0, nothing, anyX, 430, ConfirmAlliance, {"confirm"}},
        {"alliance band, allied: end it", ForeignProvinceSelected, 0, [] { formAlliance(chu, han); }, anyX, 430,
         ConfirmAllianceEnd, {"confirm"}},
        {"no alliance with a state that has one", ForeignProvinceSelected, 0, [] { formAlliance(han, yan); }, anyX,
         430, ForeignProvinceSelected, {}},
        {"alliance band edge row", ForeignProvinceSelected, 0, nothing, anyX, 440, Idle, {}},
        {"another marker replaces the menu", ForeignProvinceSelected, 30, nothing, 360, 200,
         ForeignProvinceSelected, {}, daliang},
        {"own marker", Idle, 30, nothing, 350, 355, OwnProvinceSelected, {}, ying},
        {"marker needs 30 frames", Idle, 29, nothing, 330, 260, Idle, {}},
        {"marker at 30 frames", OwnProvinceSelected, 30, nothing, 330, 260, ForeignProvinceSelected, {}},
        {"marker edge column", OwnProvinceSelected, 30, nothing, 317, 260, Idle, {}},
        {"marker edge row", OwnProvinceSelected, 30, nothing, 330, 280, Idle, {}},
        {"no answer pending: no sound", Idle, 0, nothing, anyX, 470, Idle, {}},
        {"いいえ to war", ConfirmWar, 0, nothing, anyX, 470, Idle, {"confirm"}},
        {"いいえ edge row", ConfirmAlliance, 0, nothing, anyX, 460, ConfirmAlliance, {}},
        {"はい to war, won", ConfirmWar, 0, nothing, anyX, 450, Negotiation, {"war"}},
        {"はい to war, lost", ConfirmWar, 0, [] { formAlliance(han, qin); }, anyX, 450, Report, {"war"}},
        {"はい to war, now allied: as いいえ", ConfirmWar, 0, [] { formAlliance(chu, han); }, anyX, 450, Idle,
         {"confirm"}},
        {"はい to war, border lost: as いいえ", ConfirmWar, 0, [] { give(qi, {ying, shouchun}); }, anyX,
         450, Idle, {"confirm"}},
        {"はい to an alliance", ConfirmAlliance, 0, nothing, anyX, 450, Idle, {"confirm"}},
        {"はい to its end", ConfirmAllianceEnd, 0, [] { formAlliance(chu, han); }, anyX, 450, Idle, {"confirm"}},
        {"a question stays on a click off every button", ConfirmWar, 30, nothing, 20, 20, ConfirmWar, {}},
        {"a marker abandons a question", ConfirmAllianceEnd, 30, nothing, 360, 200, ForeignProvinceSelected, {},
         daliang},
        {"negotiation ignores markers", Negotiation, 30, pendingBattle, 360, 200, Negotiation, {}},
        {"no alliance to break", Negotiation, 0, pendingBattle, anyX, 170, Negotiation, {}},
        {"the report stays for 30 frames", Report, 30, pendingBattle, 360, 200, Report, {}},
        {"the report closes and the marker selects", Report, 31, pendingBattle, 360, 200, ForeignProvinceSelected,
         {}, daliang},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        // Every row starts from a fresh world, so one row's change cannot leak into the next.
        newGame();
        sounds.clear();
        selectedProvince = xinzheng;
        dialogState = row.from;
        frameCount = row.frames;
        // The change runs after the preset state and before the click, so it describes the world
        // the click meets.
        row.change();
        leftClick(row.x, row.y);
        EXPECT_EQ(dialogState, row.to);
        EXPECT_EQ(sounds, row.sounds);
        EXPECT_EQ(selectedProvince, row.selected);
    }
}

TEST_F(WorldTest, PlayersWarOnXinzhengEndsWithTheLand) {
    for (int c = 0; c < countryCount; ++c) runComputerDiplomacy(c, player, year);  // 韓 allies with 燕
    // Enough frames for a marker click; 330,260 selects 新鄭, a foreign province for the player 楚.
    frameCount = 30;
    leftClick(330, 260);
    EXPECT_EQ(dialogState, ForeignProvinceSelected);
    leftClick(anyX, 410);
    EXPECT_EQ(dialogState, ConfirmWar);
    sounds.clear();
    // はい on the war question starts the battle. Against 韓 with 燕, 楚 wins and gets to negotiate.
    leftClick(anyX, 450);
    EXPECT_EQ(sounds, std::vector<std::string>{"war"});
    EXPECT_EQ(dialogState, Negotiation);
    // Starting a war pauses the game and resets the frame count.
    EXPECT_TRUE(paused);
    EXPECT_EQ(frameCount, 0);
    EXPECT_TRUE(countries[chu].atWar[han] && countries[han].atWar[chu]);
    EXPECT_EQ(battle->outcome, AttackerWins);
    EXPECT_TRUE(battle->defenderHasAlly);

    // A held button does nothing more, neither at once nor after 30 frames.
    for (frameCount = 0; frameCount < 40; ++frameCount) leftClick(anyX, 450);
    EXPECT_EQ(dialogState, Negotiation);
    // Only the "war" sound from the first はい remains.
    EXPECT_EQ(sounds.size(), 1u);

    // y 150 in negotiation takes the land; y 170 breaks the defender's alliance instead, as the
    // next test shows.
    leftClick(anyX, 150);
    // Index 2, because the opening pass logged two alliances first.
    EXPECT_EQ(log()[2], "紀元前356年 楚が韓から新鄭を得ました。");
    EXPECT_EQ(dialogState, Idle);
    EXPECT_EQ(frameCount, 0);
    EXPECT_EQ(provinces[xinzheng].owner, chu);
    // 新鄭 drops from 500 to 250. 楚's three provinces at 500 plus 250 give 1750 across its 4
    // provinces.
    EXPECT_EQ(provinces[xinzheng].wealth, 250);
    EXPECT_EQ(countries[chu].provinceCount, 4);
    EXPECT_EQ(countries[chu].wealth, 1750);
    EXPECT_EQ(countries[han].provinceCount, 0);
    EXPECT_EQ(countries[chu].soldiers, 1000);
    EXPECT_EQ(countries[han].soldiers, 250);
    EXPECT_EQ(countries[yan].soldiers, 250);
    EXPECT_FALSE(countries[chu].atWar[han]);
    // The truce also reaches the defender's ally 燕.
    EXPECT_EQ(countries[chu].truceYears[yan], truceLength);
    EXPECT_TRUE(countries[han].hasAlly);  // land, not the alliance
}

TEST_F(WorldTest, WonBattleCanEndTheDefendersAllianceInstead) {
    formAlliance(han, yan);
    dialogState = ConfirmWar;
    leftClick(anyX, 450);
    ASSERT_EQ(dialogState, Negotiation);
    // With a won battle, y 170 makes 韓 end its alliance with 燕, and the land stays with 韓.
    leftClick(anyX, 170);
    EXPECT_EQ(log()[0], "紀元前356年 楚が韓に燕との同盟を解消させました。");
    EXPECT_EQ(dialogState, Idle);
    EXPECT_FALSE(countries[han].hasAlly);
    EXPECT_FALSE(countries[yan].hasAlly);
    EXPECT_EQ(provinces[xinzheng].owner, han);
    // The survivors are the same whichever settlement is picked.
    EXPECT_EQ(countries[chu].soldiers, 1000);
    EXPECT_EQ(countries[han].truceYears[chu], truceLength);
}

TEST_F(WorldTest, ReportCloseAppliesTheLostBattleOnce) {
    // 秦 joining 韓 makes 楚 lose, so the screen goes to the report and not to negotiation.
    formAlliance(han, qin);
    dialogState = ConfirmWar;
    leftClick(anyX, 450);
    ASSERT_EQ(dialogState, Report);
    // A copy, so the expected survivors stay readable after the close.
    const Battle lost = *battle;
    // Past the 30 frames that the report holds for.
    frameCount = 31;
    leftClick(anyX, 450);
    EXPECT_EQ(dialogState, Idle);
    EXPECT_EQ(countries[chu].soldiers, lost.attackerSoldiers);
    EXPECT_EQ(countries[qin].soldiers, lost.defenderAllySoldiers);
    EXPECT_EQ(countries[qin].truceYears[chu], truceLength);
    EXPECT_EQ(provinces[xinzheng].owner, han);
    // Only the "war" sound from starting the battle, and nothing is logged for a loss.
    EXPECT_TRUE(sounds.size() == 1 && log()[0].empty());
}

TEST_F(WorldTest, AllianceAnswersLogAndChangeTheAlliance) {
    dialogState = ConfirmAlliance;
    // An arbitrary count, showing that alliance answers leave frameCount alone.
    frameCount = 12;
    leftClick(anyX, 450);
    EXPECT_EQ(log()[0], "紀元前356年 楚が韓と同盟を結びました。");
    EXPECT_TRUE(countries[chu].allied[han] && countries[han].allied[chu]);
    EXPECT_EQ(frameCount, 12);

    dialogState = ConfirmAllianceEnd;
    leftClick(anyX, 450);
    EXPECT_EQ(log()[1], "紀元前356年 楚が韓との同盟を解消しました。");
    EXPECT_FALSE(countries[chu].hasAlly || countries[han].hasAlly);
    EXPECT_EQ(frameCount, 12);

    // A partner that found another ally meanwhile keeps it.
    formAlliance(han, yan);
    dialogState = ConfirmAlliance;
    leftClick(anyX, 450);
    EXPECT_EQ(dialogState, Idle);
    EXPECT_FALSE(countries[chu].hasAlly);
    EXPECT_EQ(countries[han].ally, yan);
    // The refused alliance adds no log line, so the count stays at the two from above.
    EXPECT_EQ(logCount, 2);
}

TEST_F(WorldTest, PauseTogglesAfterThirtyFramesAndNeverWhileABattleWaits) {
    struct Row {
        DialogState state;
        int32_t frames;
        bool toggles;
    };
    const Row table[] = {
        {Idle, 31, true}, {Idle, 30, false}, {ConfirmWar, 31, true}, {Negotiation, 100, false},
        {Report, 100, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.state);
        sounds.clear();
        paused = true;
        dialogState = row.state;
        frameCount = row.frames;
        // The right button and Space in one frame.
        togglePause(soundHandles);
        // The first toggle resets frameCount to 0, so the second call in the same frame is below
        // the threshold and cannot toggle back. At 30 frames neither call toggles, and with a
        // battle waiting neither does.
        togglePause(soundHandles);
        EXPECT_EQ(paused, !row.toggles);
        EXPECT_EQ(frameCount, row.toggles ? 0 : row.frames);
        EXPECT_EQ(sounds, row.toggles ? std::vector<std::string>{"confirm"} : std::vector<std::string>{});
    }
}

TEST_F(WorldTest, WheelStepsTheSpeedOneLevelAFrame) {
    // Each row is {speed before, wheel notches, speed after}. The speed moves one level per frame
    // whatever the number of notches, and stays within 0 to 3, so 3 with +1 stays at 3 and 0 with
    // +3 goes to 1.
    const int32_t table[][3] = {{3, 1, 3}, {0, -1, 0}, {0, 3, 1}, {2, -2, 1}, {1, 0, 1}};
    for (const auto& row : table) {
        speedLevel = row[0];
        headless::addWheel(row[1]);
        changeSpeed();
        EXPECT_EQ(speedLevel, row[2]) << row[0] << " " << row[1];
        changeSpeed();  // the notches were taken
        EXPECT_EQ(speedLevel, row[2]);
    }
}
