// The game's events, each written once for the player's commands and the
// computer players alike: its line in the message log (the year before the
// era first, then the names) and the change to the world that goes with it.
// Every text of the log is written here, and nothing else writes `message`.
#pragma once

#include <cstdint>

// An alliance made: logged as country's, then formed both ways.
void makeAlliance(int32_t year, int country, int partner);
// An alliance ended by country: logged; when partner is the player, a report
// box tells the player and waits until it is closed; then broken both ways.
void endAlliance(int32_t year, int country, int partner, int player);
// The winner of a battle makes the loser end its alliance with loserAlly:
// logged, then broken both ways. No land changes hands; the battle is not
// applied here.
void forceAllianceEnd(int32_t year, int winner, int loser, int loserAlly);
// The conquest: the contested province of the shared battle record is
// logged as taken from loser and goes to taker at conqueredProvinceWealth,
// and every state's province list and wealth are rebuilt at once, as after
// every change of owner. The battle is not applied here.
void takeContestedProvince(int32_t year, int taker, int loser);
// A state that has lost its last province (already marked not alive):
// logged, and its partner, if any, freed without a report box, even when
// the partner is the player.
void recordFall(int32_t year, int country);

// A modal report box to the player, with an OK button; the frame waits until
// it is closed.
void showReport(const char16_t* text);
