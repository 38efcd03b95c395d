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

// The alliance rules A to D of one computer state, in that order, each on
// what the earlier left; every alliance made or ended is logged, and one
// that the player's partner ends is reported to the player in a box.
// Nothing for the player's state or a fallen one.
void runComputerDiplomacy(int computer, int player, int32_t year);
// One attack on findTarget's target. When the player takes part (as the
// defender, its ally or the attacker's ally): warSound, frameCount reset,
// dialogState Report for the modal report, then Idle. Then the defender's
// alliance ends, or without one the contested province is taken (logged
// either way), and the battle is applied. Nothing for the player's state, a
// fallen one, one not at full strength, or one without a target.
void runComputerWar(int computer, int player, int32_t year, const BattleDisplay& display);
// The first state, by index, that attacker borders and would beat; states
// it is allied with or under truce with, and fallen ones, are passed over.
// Each trial overwrites the shared battle record, which holds the winning
// one; -1 when none wins, the record then holding the last trial (or what it
// held, when there was none).
int32_t findTarget(int attacker);
// Frames of its own with the battle report over the map, one added to
// frameCount each, until a left click once frameCount is above
// clickDelayFrames, Escape, a failed clear or a closed window; what is held
// then counts as released. The world is not touched.
void showComputerBattle(int32_t year, int player, const BattleDisplay& display);
// Makes the two states each other's ally, both ways. Tests nothing.
void formAlliance(int country, int partner);
// When country has an ally: both states' hasAlly and their allied flags
// towards each other cleared, ally left as it was. Nothing when country has
// none; its ally is not compared with partner.
void breakAlliance(int country, int partner);
// In index order, each living state without a province is marked fallen,
// logged and its partner freed.
void checkEliminations(int32_t year);
// True, with alive cleared, when the state holds no province; false and no
// change otherwise.
bool markEliminatedIfEmpty(Country& country);
// True when the state is not alive.
bool isEliminated(int country);
// True when soldiers are exactly provinceCount times soldiersPerProvince.
bool isAtFullStrength(const Country& country);
