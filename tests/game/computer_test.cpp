/*
 * Tests the computer states' turns. runComputerDiplomacy makes and ends alliances,
 * checkEliminations removes fallen states, findTarget picks whom to attack, and runComputerWar
 * fights, applies the result and shows the battle through display(). Each test starts from the
 * WorldTest world after newGame and then inspects the shared log, boxes, sounds, and the headless
 * input and present counts. Diplomacy runs state by state in index order, and the results depend
 * on that order and on which state the player holds.
 */
#include "game/computer.h"

#include <set>
#include <utility>

#include "game/battle.h"
#include "game/frame.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/game/world_fixture.h"

namespace {

// Runs every state's diplomacy once, in index order, in year 356.
void openingPass(int player) {
    for (int c = 0; c < countryCount; ++c) runComputerDiplomacy(c, player, 356);
}

// Collects each alliance once as a (smaller, larger) pair. It also checks that every partner
// points back and that the allied matrix agrees in both directions, so a one-sided alliance fails
// here.
std::set<std::pair<int, int>> alliances() {
    std::set<std::pair<int, int>> pairs;
    for (int a = 0; a < countryCount; ++a) {
        if (!countries[a].hasAlly) continue;
        const int b = countries[a].ally;
        EXPECT_TRUE(countries[b].hasAlly && countries[b].ally == a) << a << " " << b;
        EXPECT_TRUE(countries[a].allied[b] && countries[b].allied[a]) << a << " " << b;
        pairs.insert({std::min(a, b), std::max(a, b)});
    }
    return pairs;
}

}  // namespace

TEST_F(WorldTest, OpeningAlliancesDependOnThePlayersChoice) {
    struct Row {
        int player;
        std::vector<std::string> log;
        std::set<std::pair<int, int>> pairs;
    };
    const Row table[] = {
        {qin, {"紀元前356年 趙が韓と同盟を結びました。", "紀元前356年 燕が魏と同盟を結びました。"}, {{zhao, han}, {wei, yan}}},
        {zhao, {"紀元前356年 韓が燕と同盟を結びました。"}, {{han, yan}}},
        {wei, {"紀元前356年 趙が秦と同盟を結びました。", "紀元前356年 韓が燕と同盟を結びました。"}, {{qin, zhao}, {han, yan}}},
        {han, {"紀元前356年 趙が秦と同盟を結びました。", "紀元前356年 燕が魏と同盟を結びました。"}, {{qin, zhao}, {wei, yan}}},
        {yan, {"紀元前356年 趙が秦と同盟を結びました。", "紀元前356年 韓が斉と同盟を結びました。"}, {{qin, zhao}, {han, qi}}},
        {qi, {"紀元前356年 趙が秦と同盟を結びました。", "紀元前356年 韓が燕と同盟を結びました。"}, {{qin, zhao}, {han, yan}}},
        {chu, {"紀元前356年 趙が秦と同盟を結びました。", "紀元前356年 韓が燕と同盟を結びました。"}, {{qin, zhao}, {han, yan}}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.player);
        newGame();
        openingPass(row.player);
        EXPECT_EQ(alliances(), row.pairs);
        std::vector<std::string> expectedLog = row.log;
        // log() returns logLineCount lines with empty ones after the written lines, so the
        // expectation is padded to match.
        expectedLog.resize(logLineCount);
        EXPECT_EQ(log(), expectedLog);
        // Computer diplomacy never gives the player's state an ally.
        EXPECT_FALSE(countries[row.player].hasAlly);
        // Nothing changes on a second pass over the same world.
        openingPass(row.player);
        // A second pass adds no lines, so the count is the number of lines from the first.
        EXPECT_EQ(logCount, static_cast<int32_t>(row.log.size()));
    }
}

TEST_F(WorldTest, AlliancesEndWhenThePartnerGrowsOrBorders) {
    struct Row {
        const char* what;
        int c, ally, player;
        // Provinces handed to the ally before the alliance forms; empty for rows that need none.
        std::initializer_list<int> allyGains;
        // box is true only in the rows where the partner is the player's state.
        bool ends, box;
    };
    const Row table[] = {
        // 巴蜀, unlike 新鄭, lists no province of 魏: rule D has nothing to end.
        {"rule C: the player grew to four provinces", wei, chu, chu, {bashu}, true, true},
        {"rule C needs more than one province of its own", yan, qin, chu, {xihe}, false, false},
        {"rule D: the player's 郢 lists 新鄭", han, chu, chu, {}, true, true},
        {"rule D: 趙's 邯鄲 lists 安邑", wei, zhao, chu, {}, true, false},
        {"no rule: 秦 lists no province of 斉", qi, qin, chu, {}, false, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        newGame();
        boxes.clear();
        // give is called only with a non-empty list; rows without gains keep the new game's map.
        if (row.allyGains.size() != 0) give(row.ally, row.allyGains);
        formAlliance(row.c, row.ally);
        runComputerDiplomacy(row.c, row.player, 300);
        EXPECT_EQ(countries[row.c].hasAlly, !row.ends);
        EXPECT_EQ(countries[row.ally].hasAlly, !row.ends);
        EXPECT_EQ(countries[row.c].allied[row.ally], !row.ends);
        EXPECT_EQ(countries[row.ally].allied[row.c], !row.ends);
        // The end-of-alliance line built from the two states' names, as the log is expected to
        // hold it.
        const std::string text = std::string("紀元前300年 ") + utf8(countries[row.c].name) + "が" +
                                 utf8(countries[row.ally].name) + "との同盟を解消しました。";
        EXPECT_EQ(log()[0], row.ends ? text : "");
        EXPECT_EQ(boxes, row.box ? std::vector<std::string>{"報告: 同盟が解消されました。"} : std::vector<std::string>{});
    }
}

TEST_F(WorldTest, OneSidedBorderMakesAndEndsAnAllianceInOneCall) {
    // 燕 holds only 膠東, 韓 holds 商邱: 燕 sees no border and takes 韓, and
    // 韓's 商邱 lists 膠東, so rule D ends the alliance at once.
    give(zhao, {ji});
    give(yan, {jiaodong});
    give(han, {shangqiu});
    formAlliance(zhao, wei);
    runComputerDiplomacy(yan, qin, 356);
    // Both lines come from a single call, followed by the two empty lines of the four-line log.
    EXPECT_EQ(log(), (std::vector<std::string>{"紀元前356年 燕が韓と同盟を結びました。",
                                               "紀元前356年 燕が韓との同盟を解消しました。", "", ""}));
    EXPECT_FALSE(countries[yan].hasAlly);
    EXPECT_FALSE(countries[han].hasAlly);
}

TEST_F(WorldTest, FallenStatesAreLoggedInIndexOrderAndFreeTheirPartners) {
    formAlliance(han, chu);
    countries[han].truceYears[qin] = 4;
    // 韓 loses 新鄭 and 燕 loses 薊, leaving both with no province.
    give(chu, {xinzheng});
    give(qi, {ji});
    checkEliminations(300);
    // 韓 is logged before 燕 because states are checked in index order, not in the order they lost
    // their land.
    EXPECT_EQ(log(), (std::vector<std::string>{"紀元前300年 韓が滅亡しました。", "紀元前300年 燕が滅亡しました。", "",
                                               ""}));
    EXPECT_TRUE(isEliminated(han));
    EXPECT_TRUE(isEliminated(yan));
    EXPECT_FALSE(isEliminated(chu));
    EXPECT_FALSE(countries[chu].hasAlly);
    EXPECT_FALSE(countries[chu].allied[han]);
    EXPECT_FALSE(countries[han].hasAlly);
    // A fallen state keeps its truces and soldiers; only the alliances are cleared.
    EXPECT_EQ(countries[han].truceYears[qin], 4);
    EXPECT_EQ(countries[han].soldiers, 500);
    // No message box appears, even though the player's alliance ended.
    EXPECT_TRUE(boxes.empty());
    checkEliminations(299);
    // States that have already fallen are not logged again.
    EXPECT_EQ(logCount, 2);
}

TEST_F(WorldTest, TargetIsTheFirstBorderingStateThatWouldLose) {
    struct Row {
        const char* what;
        void (*change)();
        int32_t target;
        int lastDefender;
    };
    const Row table[] = {
        {"魏 is a draw, 韓 is beaten", [] {}, han, han},
        {"war flags play no part", [] { countries[qin].atWar[han] = true; }, han, han},
        // A trial against its own ally puts the same armies on both sides, a
        // draw, so only the last trial shows that the ally was passed over:
        // 楚 comes last, 韓 is under truce, and 楚's army, empty, adds nothing
        // to the trial against 魏.
        {"an ally is never tried",
         [] {
             formAlliance(qin, chu);
             countries[chu].soldiers = 0;
             countries[qin].truceYears[han] = 1;
         },
         -1, wei},
        {"nor a state under truce", [] { countries[qin].truceYears[han] = 1; }, -1, chu},
        {"nor a fallen state", [] { countries[han].alive = false; }, -1, chu},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        newGame();
        row.change();
        EXPECT_EQ(findTarget(qin), row.target);
        // findTarget leaves its last trial in the shared record, and the defender there shows how
        // far the search went.
        EXPECT_EQ(battle->attacker, qin);
        EXPECT_EQ(battle->defender, row.lastDefender);
    }
}

TEST_F(WorldTest, AttackTakesLandOrBreaksTheDefendersAlliance) {
    // 楚 at full strength loses its trial against 秦 and beats 韓 at 新鄭.
    struct Row {
        const char* what;
        int player, hanAlly, chuAlly;
        std::string log;
        bool shown;
        int xinzhengOwner;
        int32_t chuSoldiers, hanSoldiers, allySoldiers;
    };
    // The two possible results of 楚's attack, one per settlement.
    const std::string land = "紀元前355年 楚が韓から新鄭を得ました。";
    const std::string breakUp = "紀元前355年 楚が韓に燕との同盟を解消させました。";
    const Row table[] = {
        {"the player is attacked", han, -1, -1, land, true, chu, 1250, 250, 0},
        {"the player's army defends its ally unasked", yan, yan, -1, breakUp, true, han, 1000, 250, 250},
        {"the player's army joins its ally's attack", qin, -1, qin, land, true, chu, 1450, 250, 1450},
        {"the player is not involved", qin, yan, -1, breakUp, false, han, 1000, 250, 250},
        {"the player only watches", qin, -1, -1, land, false, chu, 1250, 250, 0},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        newGame();
        sounds.clear();
        if (row.hanAlly >= 0) formAlliance(han, row.hanAlly);
        if (row.chuAlly >= 0) formAlliance(chu, row.chuAlly);
        // A fresh press each time: a key held across a closed report counts
        // as released until it is pressed again.
        headless::setKey(keyEscape, false);
        headless::setKey(keyEscape, true);
        // The attack must present no frames when Escape is already down, as checked at the end.
        const int presentsBefore = headless::presentCount();
        dialogState = ConfirmAlliance;
        // Both values are set so that the display shows whether it reset them; they change only
        // when the battle was shown.
        frameCount = 77;

        runComputerWar(chu, row.player, 355, display());

        EXPECT_EQ(log(), (std::vector<std::string>{row.log, "", "", ""}));
        EXPECT_EQ(provinces[xinzheng].owner, row.xinzhengOwner);
        EXPECT_EQ(provinces[xinzheng].wealth, row.xinzhengOwner == chu ? 250 : 500);
        EXPECT_EQ(countries[chu].provinceCount, row.xinzhengOwner == chu ? 4 : 3);
        // 韓 ends without an ally in every row: its alliance is either broken by the attack or was
        // never formed.
        EXPECT_FALSE(countries[han].hasAlly);
        EXPECT_EQ(countries[chu].truceYears[han], truceLength);
        EXPECT_EQ(countries[chu].soldiers, row.chuSoldiers);
        EXPECT_EQ(countries[han].soldiers, row.hanSoldiers);
        // The defender's ally gets the survivor count and the truce with the attacker.
        if (row.hanAlly >= 0) {
            EXPECT_EQ(countries[row.hanAlly].soldiers, row.allySoldiers);
            EXPECT_EQ(countries[row.hanAlly].truceYears[chu], truceLength);
        }
        // The attacker's ally gets the survivor count and the truce with the defender, and keeps
        // its alliance with 楚.
        if (row.chuAlly >= 0) {
            EXPECT_EQ(countries[row.chuAlly].soldiers, row.allySoldiers);
            EXPECT_EQ(countries[row.chuAlly].truceYears[han], truceLength);
            EXPECT_TRUE(countries[chu].hasAlly);
        }
        EXPECT_EQ(sounds, row.shown ? std::vector<std::string>{"war"} : std::vector<std::string>{});
        // Escape ends the display before its first frame; the report closes
        // with the attack, so no later click applies the record again.
        EXPECT_EQ(dialogState, row.shown ? Idle : ConfirmAlliance);
        EXPECT_EQ(frameCount, row.shown ? 0 : 77);
        EXPECT_EQ(headless::presentCount(), presentsBefore);
        // The player's alliance ends without a message box.
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(WorldTest, ComputerBattleIsShownUntilAClickAfterThirtyFrames) {
    // The button is held from the start, so the click counts only once the display passes its 30
    // frames.
    headless::setButtons(1);
    const int presentsBefore = headless::presentCount();
    runComputerWar(chu, han, 355, display());
    // 30 frames are presented, and the frame after them takes the click and closes the display.
    EXPECT_EQ(frameCount, 31);
    EXPECT_EQ(headless::presentCount() - presentsBefore, 30);
    EXPECT_EQ(dialogState, Idle);
    EXPECT_EQ(provinces[xinzheng].owner, chu);
}

TEST_F(WorldTest, ClosedWindowEndsTheDisplayAndTheAttackStillHappens) {
    headless::closeWindow();
    runComputerWar(chu, han, 355, display());
    EXPECT_EQ(provinces[xinzheng].owner, chu);
    // 1250, the same survivor count as in the row where the player is attacked.
    EXPECT_EQ(countries[chu].soldiers, 1250);
}

TEST_F(WorldTest, OnlyALivingComputerStateAtFullStrengthAttacks) {
    const struct {
        const char* what;
        int c, player;
        void (*change)();
    } table[] = {
        {"the player's own state", chu, chu, [] {}},
        {"below full strength", chu, qin, [] { countries[chu].soldiers = 1400; }},
        {"above full strength", chu, qin, [] { countries[chu].soldiers = 1600; }},
        {"a fallen state", chu, qin, [] { countries[chu].alive = false; }},
        {"no target: 燕 would lose to every neighbour", yan, qin, [] {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.what);
        newGame();
        row.change();
        runComputerWar(row.c, row.player, 355, display());
        // Neither a log line nor a change in 韓's army shows that no attack happened.
        EXPECT_EQ(logCount, 0);
        EXPECT_EQ(countries[han].soldiers, 500);
    }
}
