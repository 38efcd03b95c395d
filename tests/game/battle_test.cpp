/*
 * Checks the battle functions against fixed cases. A table of bare armies goes through
 * resolveBattle and decideOutcome, and the survivors and outcome are compared. Fixture tests on
 * the WorldTest world cover findBorderProvince, setupBattle, applyBattle and transferProvince.
 * setupBattle fills the shared battle record from the countries and provinces, resolving and
 * deciding then work on that record, and applying and transferring write it back into the world,
 * so the tests call them in that order.
 */
#include "game/battle.h"

#include "tests/game/world_fixture.h"

namespace {

// One side's forces as a table row states them. The ally counts as present only when its morale is
// non-zero (see recordOf), so {0, 1.0} as the last two values is an ally with no soldiers.
struct Army {
    int32_t soldiers;
    double morale;
    int32_t allySoldiers = 0;
    double allyMorale = 0.0;
};

// One table case: both sides, the four survivor counts expected after resolveBattle, and the
// outcome expected from decideOutcome. The what text labels the case in failure output.
struct BattleRow {
    const char* what;
    Army attacker, defender;
    int32_t attackerSurvivors, attackerAllySurvivors, defenderSurvivors, defenderAllySurvivors;
    BattleOutcome outcome;
};

Battle recordOf(const Army& attacker, const Army& defender) {
    Battle record{};
    record.attackerSoldiers = attacker.soldiers;
    record.attackerMorale = attacker.morale;
    record.attackerAllySoldiers = attacker.allySoldiers;
    record.attackerAllyMorale = attacker.allyMorale;
    record.attackerHasAlly = attacker.allyMorale != 0.0;
    record.defenderSoldiers = defender.soldiers;
    record.defenderMorale = defender.morale;
    record.defenderAllySoldiers = defender.allySoldiers;
    record.defenderAllyMorale = defender.allyMorale;
    record.defenderHasAlly = defender.allyMorale != 0.0;
    return record;
}

// Scans the owners directly, because the per-country provinceCount is not updated until the caller
// rebuilds the lists.
int countOwnedBy(int c) {
    int count = 0;
    for (int p = 0; p < provinceCount; ++p) count += provinces[p].owner == c;
    return count;
}

}  // namespace

TEST(BattleRules, ResolvesAndDecidesFromSoldiersAndMorale) {
    const BattleRow table[] = {
        {"秦 against 魏: morale alone is not enough", {1500, 1.2}, {1500, 1.0}, 900, 0, 750, 0, Draw},
        {"魏's ally 燕 tips it", {1500, 1.2}, {1500, 1.0, 500, 1.0}, 750, 0, 825, 275, DefenderWins},
        {"equal strengths halve both armies, and the survivors decide", {2500, 1.2}, {3000, 1.0}, 1250, 0, 1500,
         0, DefenderWins},
        {"秦 takes the field by 5 and still loses on survivors", {2500, 1.2}, {2990, 1.0}, 1255, 0, 1495, 0,
         DefenderWins},
        {"楚 against 韓 and 燕", {1500, 1.0}, {500, 1.0, 500, 1.0}, 1000, 0, 250, 250, AttackerWins},
        {"both sides with allies", {1500, 1.2, 1000, 1.0}, {1500, 1.0, 350, 1.0}, 1035, 690, 750, 175,
         AttackerWins},
        {"the defending side shares its margin", {1500, 1.0}, {690, 1.0, 1035, 1.2}, 750, 0, 431, 646,
         DefenderWins},
        {"shares are truncated separately", {1001, 1.2, 333, 1.0}, {500, 1.0}, 887, 295, 250, 0, AttackerWins},
        {"equal armies", {1000, 1.0}, {1000, 1.0}, 500, 0, 500, 0, Draw},
        {"a margin of exactly 200 is a draw", {1000, 1.0}, {800, 1.0}, 600, 0, 400, 0, Draw},
        {"a margin of 201 is not", {1000, 1.0}, {799, 1.0}, 601, 0, 399, 0, AttackerWins},
        {"odd numbers round down", {1001, 1.0}, {751, 1.0}, 625, 0, 375, 0, AttackerWins},
        {"an ally without soldiers shares nothing", {1000, 1.0, 0, 1.0}, {600, 1.0, 0, 1.0}, 700, 0, 300, 0,
         AttackerWins},
        {"a side whose armies are both empty takes a tie", {0, 1.0, 0, 1.0}, {0, 1.0}, 0, 0, 0, 0, Draw},
        {"a defender that takes the field alone", {600, 1.0}, {1000, 1.0}, 300, 0, 700, 0, DefenderWins},
    };
    for (const BattleRow& row : table) {
        SCOPED_TRACE(row.what);
        Battle record = recordOf(row.attacker, row.defender);
        // -1 matches no BattleOutcome, so the outcome check fails if decideOutcome leaves the
        // field unwritten.
        record.outcome = static_cast<int32_t>(-1);
        resolveBattle(record);
        // The outcome is read from the survivors and not from the strengths. The row of 2500 at
        // 1.2 against 3000 at 1.0 leaves 1250 against 1500 and expects DefenderWins. 600 against
        // 400 expects Draw, while 601 against 399 expects AttackerWins.
        decideOutcome(record);
        EXPECT_EQ(record.attackerSoldiers, row.attackerSurvivors);
        EXPECT_EQ(record.attackerAllySoldiers, row.attackerAllySurvivors);
        EXPECT_EQ(record.defenderSoldiers, row.defenderSurvivors);
        EXPECT_EQ(record.defenderAllySoldiers, row.defenderAllySurvivors);
        EXPECT_EQ(record.outcome, row.outcome);
    }
}

TEST_F(WorldTest, FindBorderProvinceTakesTheFirstMatchInListOrder) {
    EXPECT_EQ(findBorderProvince(chu, han), xinzheng);
    EXPECT_EQ(findBorderProvince(han, chu), ying);  // 新鄭 lists 咸陽, 大梁, 郢, 寿春
    EXPECT_EQ(findBorderProvince(qin, wei), xihe);
    // Neither side lists a province of the other, so the lookup gives -1 from both directions.
    EXPECT_EQ(findBorderProvince(qin, yan), -1);
    EXPECT_EQ(findBorderProvince(yan, qin), -1);
}

TEST_F(WorldTest, FindBorderProvinceReadsOnlyTheFirstStatesSide) {
    // 燕 holds only 膠東, 韓 holds 商邱 but neither 臨淄 nor 寿春.
    give(yan, {jiaodong});
    give(han, {shangqiu});
    // Starting from 燕's 膠東 finds nothing, but starting from 韓's 商邱 finds 膠東. Only the first
    // state's provinces are searched, so the answer is not symmetric.
    EXPECT_EQ(findBorderProvince(yan, han), -1);
    EXPECT_EQ(findBorderProvince(han, yan), jiaodong);
}

TEST_F(WorldTest, SetupCopiesBothSidesFromTheCountries) {
    countries[qin].hasAlly = true;
    countries[qin].ally = zhao;
    countries[wei].ally = yan;  // left from an old alliance: copied, unused
    countries[zhao].soldiers = 1000;
    countries[qi].soldiers = 77;
    battle->outcome = AttackerWins;
    setupBattle(*battle, qin, wei);
    EXPECT_EQ(battle->attacker, qin);
    EXPECT_TRUE(battle->attackerHasAlly);
    EXPECT_EQ(battle->attackerAlly, zhao);
    // 秦's 1500 soldiers at morale 1.2 come from the new game; 趙's 1000 was set above.
    EXPECT_EQ(battle->attackerSoldiers, 1500);
    EXPECT_EQ(battle->attackerAllySoldiers, 1000);
    EXPECT_EQ(battle->attackerMorale, 1.2);
    EXPECT_EQ(battle->attackerAllyMorale, 1.0);
    EXPECT_EQ(battle->defender, wei);
    EXPECT_FALSE(battle->defenderHasAlly);
    EXPECT_EQ(battle->defenderAlly, yan);
    // The same first border province that findBorderProvince(qin, wei) gives.
    EXPECT_EQ(battle->province, xihe);
    EXPECT_EQ(battle->defenderSoldiers, 1500);
    // Without an ally, the ally's soldiers and morale stay zero even though the ally index is
    // copied.
    EXPECT_EQ(battle->defenderAllySoldiers, 0);
    EXPECT_EQ(battle->defenderAllyMorale, 0.0);
    EXPECT_EQ(battle->outcome, AttackerWins);  // only decideOutcome writes it

    setupBattle(*battle, yan, qin);
    // 燕 and 秦 share no border, so the record has no contested province.
    EXPECT_EQ(battle->province, -1);
}

TEST_F(WorldTest, ApplyWritesSurvivorsTrucesAndPeaceOnlyOnce) {
    countries[qin].hasAlly = true;
    countries[qin].ally = zhao;
    countries[zhao].hasAlly = true;
    countries[zhao].ally = qin;
    countries[wei].hasAlly = true;
    countries[wei].ally = yan;
    countries[yan].hasAlly = true;
    countries[yan].ally = wei;
    countries[yan].soldiers = 350;
    // Both war flags and the existing two-year truce must be overwritten by the apply step.
    countries[qin].atWar[wei] = countries[wei].atWar[qin] = true;
    countries[qin].truceYears[wei] = 2;
    setupBattle(*battle, qin, wei);
    resolveBattle(*battle);
    decideOutcome(*battle);
    // Alliances change after set-up: the record's sides still count.
    countries[wei].hasAlly = countries[yan].hasAlly = false;

    // Applying twice must leave exactly what one pass leaves, so the apply step sets the survivor
    // counts and truces rather than adding to them.
    for (int pass = 0; pass < 2; ++pass) {
        applyBattle(*battle);
        EXPECT_FALSE(countries[qin].atWar[wei]);
        EXPECT_FALSE(countries[wei].atWar[qin]);
        // These four counts are the survivors of the table row "both sides with allies": 1035,
        // 690, 750 and 175.
        EXPECT_EQ(countries[qin].soldiers, 1035);
        EXPECT_EQ(countries[zhao].soldiers, 690);
        EXPECT_EQ(countries[wei].soldiers, 750);
        EXPECT_EQ(countries[yan].soldiers, 175);
        // Each state on the attacking side gets a truce with each state on the defending side, in
        // both directions. Partners on the same side get none (checked below).
        const int pairs[][2] = {{qin, wei}, {zhao, wei}, {yan, qin}, {zhao, yan}};
        for (const auto& pair : pairs) {
            EXPECT_EQ(countries[pair[0]].truceYears[pair[1]], truceLength) << pair[0] << pair[1];
            EXPECT_EQ(countries[pair[1]].truceYears[pair[0]], truceLength) << pair[0] << pair[1];
        }
        EXPECT_EQ(countries[qin].truceYears[zhao], 0);
        EXPECT_EQ(countries[wei].truceYears[yan], 0);
    }
    // Applying a battle moves no land, so every province keeps its starting wealth.
    for (int p = 0; p < provinceCount; ++p) EXPECT_EQ(provinces[p].wealth, 500);
}

TEST_F(WorldTest, TransferGivesTheContestedProvinceAtHalfWealth) {
    setupBattle(*battle, chu, han);
    transferProvince(chu);
    EXPECT_EQ(provinces[xinzheng].owner, chu);
    // 新鄭's 500 becomes 250 here, as the commands test also checks.
    EXPECT_EQ(provinces[xinzheng].wealth, conqueredProvinceWealth);
    // Lists wait for the caller's rebuild.
    EXPECT_EQ(countries[han].provinceCount, 1);

    setupBattle(*battle, yan, qin);  // no border: no province to give
    transferProvince(yan);
    // The count comes from the owners, because the stale provinceCount could not show whether
    // anything moved.
    EXPECT_EQ(countOwnedBy(yan), 1);
}
