/*
 * Checks the world's rules against fixed expectations. These cover the start that newGame sets for
 * all seven states and what a second newGame keeps. They also cover zero-filled fresh blocks, the
 * rebuild of lists and wealth after a change of owner, and the fixed map with its neighbour lists.
 * The fixture gives every test a new game first, so tests change globals freely.
 */
#include <algorithm>

#include "tests/game/world_fixture.h"

namespace {

// One state's expected start: its provinces in list order, its wealth, which is also its soldier
// count, and its morale.
struct StartRow {
    int country;
    const char* name;
    std::vector<int> provinces;
    int32_t wealth;
    double morale;
};

const StartRow startTable[] = {
    {qin, "秦", {ordos, xianyang, bashu}, 1500, 1.2},   {zhao, "趙", {dai, handan}, 1000, 1.0},
    {wei, "魏", {xihe, anyi, daliang}, 1500, 1.0},       {han, "韓", {xinzheng}, 500, 1.0},
    {yan, "燕", {ji}, 500, 1.0},                          {qi, "斉", {linzi, shangqiu, jiaodong}, 1500, 1.0},
    {chu, "楚", {shangyong, ying, shouchun}, 1500, 1.0},
};

std::vector<int> listOf(const Country& country) {
    return std::vector<int>(country.provinces, country.provinces + country.provinceCount);
}

void expectStartOfGame() {
    for (const StartRow& row : startTable) {
        SCOPED_TRACE(row.name);
        const Country& country = countries[row.country];
        EXPECT_TRUE(country.alive);
        EXPECT_EQ(utf8(country.name), row.name);
        EXPECT_EQ(listOf(country), row.provinces);
        EXPECT_EQ(country.wealth, row.wealth);
        EXPECT_EQ(country.soldiers, row.wealth);
        EXPECT_EQ(country.morale, row.morale);
        EXPECT_FALSE(country.hasAlly);
        for (int j = 0; j < countryCount; ++j) {
            EXPECT_FALSE(country.allied[j]);
            EXPECT_FALSE(country.atWar[j]);
            EXPECT_EQ(country.truceYears[j], 0);
        }
        for (int p : row.provinces) EXPECT_EQ(provinces[p].owner, row.country);
    }
    for (int i = 0; i < provinceCount; ++i) EXPECT_EQ(provinces[i].wealth, 500);
    EXPECT_EQ(logCount, 0);
    for (const auto& line : logLines) EXPECT_EQ(line[0], u'\0');
}

// Copies neighbour entries up to and including neighbourListEnd, so the tests compare the sentinel
// as well; a list without it is copied whole.
std::vector<int32_t> neighboursOf(int p) {
    std::vector<int32_t> walk;
    for (int32_t n : provinces[p].neighbours) {
        walk.push_back(n);
        if (n == neighbourListEnd) break;
    }
    return walk;
}

}  // namespace

TEST_F(WorldTest, NewGameSetsTheStartOfEveryGame) { expectStartOfGame(); }

TEST_F(WorldTest, SecondNewGameRestoresTheStartButKeepsAlly) {
    countries[qin].hasAlly = true;
    countries[qin].ally = yan;
    countries[qin].allied[yan] = true;
    countries[wei].atWar[chu] = true;
    countries[chu].truceYears[han] = 3;
    countries[han].alive = false;
    countries[zhao].soldiers = 123;
    countries[chu].morale = 2.0;
    give(chu, {xinzheng, daliang});
    logCount = 2;
    logLines[0][0] = u'x';

    newGame();

    expectStartOfGame();
    // newGame clears hasAlly and allied but leaves ally as it was.
    EXPECT_EQ(countries[qin].ally, yan);
}

TEST_F(WorldTest, FreshBlocksAreZeroFilled) {
    freeWorld();
    EXPECT_EQ(provinces, nullptr);
    EXPECT_EQ(countries, nullptr);
    EXPECT_EQ(battle, nullptr);
    allocateProvinces();
    allocateCountries();
    allocateBattle();
    // `ally` names a state (0) before any alliance of the run.
    for (int c = 0; c < countryCount; ++c) EXPECT_EQ(countries[c].ally, 0);
    EXPECT_EQ(battle->attackerAlly, 0);
    EXPECT_EQ(battle->defenderAlly, 0);
    // Index 15 is shouchun; with the block zeroed, every province starts owned by state 0.
    EXPECT_EQ(provinces[15].owner, 0);
}

TEST_F(WorldTest, ProvinceChangingHandsRebuildsListsAndWealth) {
    provinces[xinzheng].owner = chu;
    provinces[xinzheng].wealth = 250;
    rebuildProvinceLists();
    recomputeAllWealth();
    // Lists come back in province-index order (4, 9, 10, 15), not in the order provinces were
    // gained.
    EXPECT_EQ(listOf(countries[chu]), (std::vector<int>{shangyong, xinzheng, ying, shouchun}));
    // 500 + 250 + 500 + 500: shangyong, the changed xinzheng, ying and shouchun, each province's
    // wealth summed into its owner's.
    EXPECT_EQ(countries[chu].wealth, 1750);
    EXPECT_EQ(countries[han].provinceCount, 0);
    EXPECT_EQ(countries[han].wealth, 0);
    int total = 0;
    for (int c = 0; c < countryCount; ++c) total += countries[c].provinceCount;
    // Every one of the 16 provinces still belongs to exactly one state.
    EXPECT_EQ(total, 16);
}

TEST_F(WorldTest, MapHoldsNamesPositionsAndOneSidedNeighbourLists) {
    EXPECT_EQ(utf8(provinces[ordos].name), "オルドス");
    EXPECT_EQ(utf8(provinces[xinzheng].name), "新鄭");
    EXPECT_EQ(provinces[xinzheng].x, 317);
    EXPECT_EQ(provinces[xinzheng].y, 248);
    EXPECT_EQ(provinces[jiaodong].x, 513);
    // By index: ordos, bashu, shangyong and xinzheng.
    EXPECT_EQ(neighboursOf(xianyang), (std::vector<int32_t>{0, 2, 4, 9, neighbourListEnd}));
    EXPECT_EQ(neighboursOf(shangqiu), (std::vector<int32_t>{8, 12, 14, 15, neighbourListEnd}));
    EXPECT_EQ(neighboursOf(jiaodong), (std::vector<int32_t>{12, 15, neighbourListEnd}));
    // Every other border is listed from both sides.
    for (int p = 0; p < provinceCount; ++p) {
        for (int32_t n : neighboursOf(p)) {
            // shangqiu lists jiaodong but jiaodong does not list shangqiu, the one border skipped
            // here.
            if (n == neighbourListEnd || (p == shangqiu && n == jiaodong)) continue;
            const std::vector<int32_t> back = neighboursOf(n);
            EXPECT_NE(std::find(back.begin(), back.end(), p), back.end()) << p << " " << n;
        }
    }
}

TEST_F(WorldTest, SetNeighboursStoresNothingForACountBelowOne) {
    Province province{};
    province.neighbours[0] = 7;
    const int32_t values[] = {1, 2};
    // A count of 0 leaves the array as it was.
    setNeighbours(province, 0, values);
    EXPECT_EQ(province.neighbours[0], 7);
    setNeighbours(province, 2, values);
    EXPECT_EQ(province.neighbours[1], 2);
}
