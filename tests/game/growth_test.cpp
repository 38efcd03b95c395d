/*
 * Tests the yearly growth rules one by one, then runs them together over four years of a seeded
 * world. Single-country tests set the fields each rule reads on a zeroed Country or Province and
 * check one call. The world test goes through changeYear, which fixes the order: provinces grow,
 * wealth is recomputed from them, soldiers grow from that wealth, and truces count down.
 */
#include "game/growth.h"

#include <algorithm>
#include <iterator>

#include "tests/game/world_fixture.h"

namespace {

// The yearly update in the order the calendar runs it.
void changeYear() {
    // Wealth is recomputed after provinces grow and before soldiers, so soldiers follow the wealth
    // of the same year.
    growAllProvinces();
    recomputeAllWealth();
    growAllSoldiers();
    countDownAllTruces();
}

}  // namespace

TEST(GrowthRules, SoldiersGrowTowardsWhatTheWealthAllows) {
    struct Row {
        int32_t provinceCount, wealth, before, after;
    };
    // Columns are provinces, wealth, soldiers before and after one growSoldiers. Increases are at
    // most 100, an army above the allowed level drops in one step (2200 to 1900), and no provinces
    // leaves 0.
    const Row table[] = {
        {3, 1500, 1500, 1500}, {3, 1500, 1000, 1100}, {3, 1500, 1450, 1500}, {1, 500, 250, 350},
        {1, 500, 450, 500},    {2, 850, 800, 900},    {2, 950, 900, 900},    {2, 1000, 900, 1000},
        {4, 1850, 2200, 1900}, {16, 8000, 8800, 8000}, {0, 0, 250, 0},
    };
    for (const Row& row : table) {
        Country country{};
        country.provinceCount = row.provinceCount;
        country.wealth = row.wealth;
        country.soldiers = row.before;
        growSoldiers(country);
        EXPECT_EQ(country.soldiers, row.after) << row.provinceCount << " " << row.wealth << " " << row.before;
    }
}

TEST(GrowthRules, ProvinceWealthRisesToFullValue) {
    // Each call adds 100 up to 500: 250 becomes 350, 450 is capped at 500, and 500 stays.
    const int32_t table[][2] = {{500, 500}, {450, 500}, {250, 350}, {350, 450}};
    for (const auto& row : table) {
        Province province{};
        province.wealth = row[0];
        province.growWealth();
        EXPECT_EQ(province.wealth, row[1]) << row[0];
    }
}

TEST(GrowthRules, TrucesRunDownToZeroAndStay) {
    Country country{};
    // Every nonzero count drops by one each call and zeros stay zero, so after four calls only the
    // 5 is left, at 1.
    const int32_t start[countryCount] = {0, 1, 2, 5, 0, 0, 3};
    std::copy(std::begin(start), std::end(start), country.truceYears);
    countDownTruces(country);
    EXPECT_EQ(std::vector<int32_t>(country.truceYears, country.truceYears + countryCount),
              (std::vector<int32_t>{0, 0, 1, 4, 0, 0, 2}));
    countDownTruces(country);
    countDownTruces(country);
    countDownTruces(country);
    EXPECT_EQ(std::vector<int32_t>(country.truceYears, country.truceYears + countryCount),
              (std::vector<int32_t>{0, 0, 0, 1, 0, 0, 0}));
}

TEST_F(WorldTest, TakenProvinceRecoversOverTheYears) {
    // 楚 takes 新鄭 (at 250) from 韓 and keeps 600 soldiers; then it holds
    // only 郢 and 新鄭, so its wealth shows the growth of the new province.
    give(chu, {xinzheng});
    // Handing these two to 齊 is what leaves 楚 with only 郢 and 新鄭.
    give(qi, {shangyong, shouchun});
    countries[chu].soldiers = 600;
    provinces[xinzheng].wealth = 250;
    recomputeAllWealth();
    countries[han].soldiers = 250;
    // The truce of 1 reaches 0 in the first year and must stay there afterwards.
    countries[han].truceYears[chu] = 1;

    // Wealth is 郢's 500 plus 新鄭's, which grows 350, 450, 500, 500. Soldiers rise by 100 a year,
    // starting from 600.
    const int32_t wealth[] = {850, 950, 1000, 1000};
    const int32_t soldiers[] = {700, 800, 900, 1000};
    for (int year = 0; year < 4; ++year) {
        changeYear();
        EXPECT_EQ(countries[chu].wealth, wealth[year]) << year;
        EXPECT_EQ(countries[chu].soldiers, soldiers[year]) << year;
        // The fallen 韓 has no land to feed an army, and its truces still run.
        EXPECT_EQ(countries[han].soldiers, 0);
        EXPECT_EQ(countries[han].truceYears[chu], 0);
    }
    EXPECT_EQ(provinces[xinzheng].wealth, 500);
}
