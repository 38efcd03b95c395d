// A battle decided at once from soldiers and morale, in the one shared
// record; applying it writes survivors and truces, never land or alliances.
#pragma once

#include "game/world.h"

constexpr int32_t drawMargin = 200;
constexpr int32_t truceLength = 5;
constexpr int32_t conqueredProvinceWealth = 250;

// The first province of soughtCountry in the neighbour lists of
// listingCountry's provinces, both read in list order; -1 when there is none.
int32_t findBorderProvince(int listingCountry, int soughtCountry);
void setupBattle(Battle& record, int attacker, int defender);
void resolveBattle(Battle& record);
void decideOutcome(Battle& record);
void applyBattle(const Battle& record);
void transferProvince(int newOwner);
