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
// Fills every field of record but outcome from the two states as they stand:
// each side's ally is copied even without one (its soldiers and morale are
// then 0), and the contested province is findBorderProvince(attacker,
// defender), -1 when they share no border.
void setupBattle(Battle& record, int attacker, int defender);
// Turns the four soldier fields from armies into survivors. The side of the
// greater strength (soldiers times morale, halved) keeps half its army plus
// the margin, shared with its ally by their soldiers; the other keeps half.
void resolveBattle(Battle& record);
// Sets outcome from the survivors: Draw when the two sides' totals differ by
// drawMargin or less, otherwise a win for the side with more.
void decideOutcome(Battle& record);
// Writes the record's survivors into the states, ends the war between
// attacker and defender, and sets truceLength both ways between each state
// of one side and each of the other, by the sides as they stood at set-up.
// Moves no province and changes no alliance; applying twice writes the same
// world as once.
void applyBattle(const Battle& record);
// Gives the shared battle record's province to newOwner at
// conqueredProvinceWealth; nothing when the record names no province. The
// lists and the wealth wait for the caller's rebuild.
void transferProvince(int newOwner);
