#include "game/world.h"

Province* provinces = nullptr;
Country* countries = nullptr;
Battle* battle = nullptr;

char16_t logLines[logLineCount][logLineLength];
int32_t logCount = 0;
char16_t message[logLineLength];

const int32_t initialProvinceCounts[countryCount] = {3, 2, 3, 1, 1, 3, 3};

namespace {

struct ProvinceEntry {
    const char16_t* name;
    int32_t x, y;
    int neighbourCount;
    int32_t neighbours[4];
};

// The fixed map. Every pair of bordering provinces is listed from both
// sides except one: 商邱 lists 膠東, but 膠東 does not list 商邱, and the
// border search reads only one side, so that border works one way.
constexpr ProvinceEntry provinceTable[provinceCount] = {
    {u"オルドス", 163, 163, 2, {1, 3}},
    {u"咸陽", 157, 238, 4, {0, 2, 4, 9}},
    {u"巴蜀", 110, 325, 2, {1, 4}},
    {u"西河", 240, 149, 2, {0, 7}},
    {u"上庸", 226, 334, 3, {1, 2, 10}},
    {u"代", 307, 61, 2, {6, 11}},
    {u"邯鄲", 309, 128, 4, {5, 7, 8, 12}},
    {u"安邑", 275, 195, 3, {3, 6, 8}},
    {u"大梁", 350, 192, 4, {6, 7, 9, 13}},
    {u"新鄭", 317, 248, 4, {1, 8, 10, 15}},
    {u"郢", 340, 345, 3, {4, 9, 15}},
    {u"薊", 400, 50, 2, {5, 12}},
    {u"臨淄", 425, 135, 4, {6, 11, 13, 14}},
    {u"商邱", 400, 221, 4, {8, 12, 14, 15}},
    {u"膠東", 513, 135, 2, {12, 15}},
    {u"寿春", 470, 320, 4, {9, 10, 13, 14}},
};

constexpr const char16_t* countryNames[countryCount] = {u"秦", u"趙", u"魏", u"韓", u"燕", u"斉", u"楚"};

// Each state's provinces at the start of a game, ascending.
constexpr int32_t initialProvinces[countryCount][3] = {
    {0, 1, 2}, {5, 6}, {3, 7, 8}, {9}, {11}, {12, 13, 14}, {4, 10, 15},
};

// The three blocks are made before the entry runs, in this order. They are
// zero-filled so that every field, `ally` included, holds a valid value
// before a game first writes it.
[[maybe_unused]] const bool worldAllocated = (allocateProvinces(), allocateCountries(), allocateBattle(), true);

}  // namespace

void allocateProvinces() { provinces = new Province[provinceCount](); }
void allocateCountries() { countries = new Country[countryCount](); }
void allocateBattle() { battle = new Battle(); }

void freeWorld() {
    delete[] provinces;
    provinces = nullptr;
    delete[] countries;
    countries = nullptr;
    delete battle;
    battle = nullptr;
}

void setNeighbours(Province& province, int count, const int32_t* neighbours) {
    for (int i = 0; i < count; ++i) province.neighbours[i] = neighbours[i];
}

void initProvinceMap() {
    for (int i = 0; i < provinceCount; ++i) {
        provinces[i].name = provinceTable[i].name;
        provinces[i].x = provinceTable[i].x;
        provinces[i].y = provinceTable[i].y;
    }
    for (int i = 0; i < provinceCount; ++i) {
        const ProvinceEntry& entry = provinceTable[i];
        int32_t list[5];
        for (int j = 0; j < entry.neighbourCount; ++j) list[j] = entry.neighbours[j];
        list[entry.neighbourCount] = neighbourListEnd;
        setNeighbours(provinces[i], entry.neighbourCount + 1, list);
    }
}

void newGame() {
    for (int i = 0; i < provinceCount; ++i) provinces[i].wealth = maxProvinceWealth;
    for (int i = 0; i < countryCount; ++i) {
        Country& country = countries[i];
        country.alive = true;
        country.name = countryNames[i];
        country.provinceCount = initialProvinceCounts[i];
        country.soldiers = country.provinceCount * soldiersPerProvince;
        country.morale = 1.0;
        country.hasAlly = false;
        for (int j = 0; j < countryCount; ++j) {
            country.atWar[j] = false;
            country.truceYears[j] = 0;
            country.allied[j] = false;
        }
    }
    countries[0].morale = 1.2;  // 秦's armies fight harder than the rest
    for (int i = 0; i < countryCount; ++i) {
        for (int j = 0; j < initialProvinceCounts[i]; ++j) countries[i].provinces[j] = initialProvinces[i][j];
    }
    assignOwners();
    recomputeAllWealth();
    logCount = 0;
    for (auto& line : logLines) line[0] = u'\0';
}

void assignOwners() {
    for (int c = 0; c < countryCount; ++c) {
        for (int j = 0; j < countries[c].provinceCount; ++j) provinces[countries[c].provinces[j]].owner = c;
    }
}

void rebuildProvinceLists() {
    for (int c = 0; c < countryCount; ++c) countries[c].provinceCount = 0;
    for (int i = 0; i < provinceCount; ++i) {
        Country& owner = countries[provinces[i].owner];
        owner.provinces[owner.provinceCount++] = i;
    }
}

void Country::recomputeWealth() {
    wealth = 0;
    for (int j = 0; j < provinceCount; ++j) wealth += ::provinces[provinces[j]].wealth;
}

void recomputeAllWealth() {
    for (int c = 0; c < countryCount; ++c) countries[c].recomputeWealth();
}
