// The six computer-run states: alliance rules, attacks on the first neighbour
// they would beat, and the fall of states.
#pragma once

#include "game/world.h"

// What the computer battle display needs to draw the map screen.
struct BattleDisplay {
    int32_t month;
    int32_t selectedProvince;
    int mapPicture;
    const int* markerPictures;  // seven
    int messagePicture;
    const int* speedPictures;  // four
    int pausePicture;
    const int* sounds;  // confirmSound, warSound
};

void runComputerDiplomacy(int computer, int player, int32_t year);
void runComputerWar(int computer, int player, int32_t year, const BattleDisplay& display);
int32_t findTarget(int attacker);
void showComputerBattle(int32_t year, int player, const BattleDisplay& display);
void formAlliance(int country, int partner);
void breakAlliance(int country, int partner);
void checkEliminations(int32_t year);
bool markEliminatedIfEmpty(Country& country);
bool isEliminated(int country);
bool isAtFullStrength(const Country& country);
