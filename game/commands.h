// The map screen's commands: the player's clicks, the pause and the speed.
// player is the player's state and owner the owner of the selected province,
// which the caller reads anew for each handler; sounds holds confirmSound
// and warSound. The click handlers read the cursor from mouseX and mouseY,
// act only in their own dialogStates, and leave the others to the next.
#pragma once

#include <cstdint>

// In ForeignProvinceSelected: the war band goes to ConfirmWar when the player
// may declare war on owner, the alliance band to ConfirmAlliance or
// ConfirmAllianceEnd when that may be asked, each with confirmSound; a band
// whose conditions fail changes nothing, any other row goes to Idle.
void handleActionMenuClick(int player, int owner, const int* sounds);
// In the three confirmation states. "はい" tests the question's conditions
// again: a war sets both states at war, plays warSound, starts the battle
// (startPlayerBattle), pauses the game, resets frameCount and goes to
// Negotiation when won, to Report otherwise; an alliance or its end is
// logged, made or ended, and goes to Idle with confirmSound. "いいえ", or a
// "はい" whose conditions no longer hold, goes to Idle with confirmSound.
void handleConfirmClick(int player, int owner, int32_t year, const int* sounds);
// Only in Negotiation (the war's "はい" sets it just before): sets up,
// resolves and decides the player's battle against owner in the shared
// battle record, overwriting what it held; the battle is not applied.
// Nothing in any other state.
void startPlayerBattle(int player, int owner);
// In Negotiation: "土地の要求" takes the contested province, "同盟解消を要求"
// (only when the defender had an ally at set-up) makes owner end that
// alliance; either is logged, applies the battle, plays confirmSound, goes to
// Idle and resets frameCount.
void handleNegotiationClick(int player, int owner, int32_t year, const int* sounds);
// In Report with frameCount above clickDelayFrames, a click anywhere: Idle,
// then the shared battle record is applied.
void handleReportClick();
// With frameCount at clickDelayFrames or more and no battle waiting
// (Negotiation, Report): a click inside a marker sets selectedProvince and
// OwnProvinceSelected or ForeignProvinceSelected; a click off every marker
// closes a selection to Idle and leaves a pending question as it is.
void handleProvinceClick(int player, int32_t& selectedProvince);
// With frameCount above clickDelayFrames and no battle waiting: flips
// paused, plays confirmSound and resets frameCount. Otherwise nothing.
void togglePause(const int* sounds);
// Takes the wheel's notches (and clears them): speedLevel one step up or
// down, within 0 to 3, however many notches were turned.
void changeSpeed();
