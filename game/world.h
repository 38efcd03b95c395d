// The world of the game: seven states, sixteen provinces, the one shared
// battle record and the four-line message log, in fixed global arrays made
// before the entry runs. Every rule of the game works on these records.
#pragma once

#include <cstdint>

constexpr int countryCount = 7;
constexpr int provinceCount = 16;
constexpr int soldiersPerProvince = 500;
// The most wealth a province holds: the yearly growth stops here, and every
// game starts with each province full. It is the soldiers' full count per
// province by rule, not by chance: a state reaches full strength, and may
// attack, only when each of its provinces is full.
constexpr int maxProvinceWealth = soldiersPerProvince;
constexpr int32_t neighbourListEnd = 0xFFFF;

struct Country {
    bool alive;
    const char16_t* name;
    int32_t provinces[::provinceCount];  // first provinceCount entries, ascending
    int32_t provinceCount;
    int32_t wealth;  // sum of the provinces' wealth
    int32_t soldiers;
    double morale;
    bool hasAlly;
    bool allied[countryCount];
    int32_t ally;  // meaningful only while hasAlly is set
    bool atWar[countryCount];
    int32_t truceYears[countryCount];

    // Sets wealth to the sum of its provinces' wealth (0 with none).
    void recomputeWealth();
};

struct Province {
    int32_t neighbours[6];  // ended by neighbourListEnd
    const char16_t* name;
    int32_t owner;
    int32_t wealth;
    int32_t x, y;  // top-left corner of the 32x32 marker

    // wealth up by yearlyGrowth, to maxProvinceWealth at most.
    void growWealth();
};

enum BattleOutcome : int32_t { Draw = 0, AttackerWins = 1, DefenderWins = 2 };

struct Battle {
    int32_t attacker;
    bool attackerHasAlly;
    int32_t attackerAlly;
    int32_t attackerSoldiers;
    int32_t attackerAllySoldiers;
    double attackerMorale;
    double attackerAllyMorale;
    int32_t defender;
    bool defenderHasAlly;
    int32_t defenderAlly;
    int32_t province;
    int32_t defenderSoldiers;
    int32_t defenderAllySoldiers;
    double defenderMorale;
    double defenderAllyMorale;
    int32_t outcome;  // a BattleOutcome
};

// The three blocks, made (zero-filled) by static initialisers before the
// entry runs and freed by the entry when it leaves its game loop.
extern Province* provinces;
extern Country* countries;
extern Battle* battle;

// The message log: the last four event texts, oldest first.
constexpr int logLineCount = 4;
constexpr int logLineLength = 64;  // with the terminating zero
extern char16_t logLines[logLineCount][logLineLength];
extern int32_t logCount;
extern char16_t message[logLineLength];  // every event text is formatted here

extern const int32_t initialProvinceCounts[countryCount];

// Each makes its block, zero-filled, and sets its pointer; they run in this
// order before the entry.
void allocateProvinces();
void allocateCountries();
void allocateBattle();
// Frees the three blocks and sets the pointers to null.
void freeWorld();

// The fixed fields of every province: name, marker position and neighbour
// list. Once per run.
void initProvinceMap();
// Stores count values into the first slots of neighbours; nothing for a
// count below 1.
void setNeighbours(Province& province, int count, const int32_t* neighbours);
// The start of every game: every province at full wealth and with its first
// owner, every state alive with its first provinces, soldiers and morale and
// no alliance, war or truce, the log empty. ally, the battle record and
// message are left as they were.
void newGame();
// Every province in a state's list gets that state as its owner.
void assignOwners();
// Every state's list and count from the provinces' owners, in ascending
// order; entries behind a count keep their old values.
void rebuildProvinceLists();
// Every state's wealth from its provinces, states 0 to 6 in order.
void recomputeAllWealth();
