/*
 * Turns the map screen's clicks into steps of dialogState. A selection opens the action menu, and
 * the menu leads to a confirmation. A confirmed war becomes a battle held in the shared record,
 * which waits in Negotiation or Report until a click applies it. The battleWaits guard keeps
 * selections and pausing away while that record is pending.
 */
#include "game/commands.h"

#include "game/battle.h"
#include "game/events.h"
#include "game/frame.h"
#include "game/input.h"
#include "game/resources.h"
#include "game/screenlayout.h"
#include "game/world.h"
#include "platform/platform.h"

namespace {

// Each button is a band of rows, so only mouseY is tested and mouseX does not matter.
bool onWarButton() { return inBand(warBand, mouseY); }
bool onAllianceButton() { return inBand(allianceBand, mouseY); }
bool onYesButton() { return inBand(yesBand, mouseY); }
bool onNoButton() { return inBand(noBand, mouseY); }
bool onLandDemandButton() { return inBand(landDemandBand, mouseY); }
bool onAllianceBreakDemandButton() { return inBand(allianceBreakDemandBand, mouseY); }

void play(const int* sounds, int which) { startSound(sounds[which], 1, 1); }

// While a battle waits for the player's choice or the report's close, the
// shared record holds it: nothing may select it away or let the computer
// players' trial battles overwrite it.
bool battleWaits() { return dialogState == Negotiation || dialogState == Report; }

// The border is looked for in the neighbour lists of the player's provinces, and the truce must
// have run down to exactly 0.
bool mayDeclareWar(int p, int o) {
    const Country& player = countries[p];
    return o != p && !player.allied[o] && !player.atWar[o] && findBorderProvince(p, o) != -1 &&
           player.truceYears[o] == 0;
}

// Neither the player nor owner may already have an ally, and the two must not be at war.
bool mayFormAlliance(int p, int o) {
    return !countries[p].hasAlly && !countries[p].atWar[o] && o != p && !countries[o].hasAlly;
}

bool mayEndAlliance(int p, int o) { return countries[p].allied[o]; }

}  // namespace

void handleActionMenuClick(int player, int owner, const int* sounds) {
    if (dialogState != ForeignProvinceSelected) return;
    if (onWarButton()) {
        if (!mayDeclareWar(player, owner)) return;
        play(sounds, confirmSound);
        dialogState = ConfirmWar;
    } else if (onAllianceButton()) {
        // Both tests run, so if both pass, the second assignment wins and the menu asks to end the
        // alliance.
        if (mayFormAlliance(player, owner)) {
            play(sounds, confirmSound);
            dialogState = ConfirmAlliance;
        }
        if (mayEndAlliance(player, owner)) {
            play(sounds, confirmSound);
            dialogState = ConfirmAllianceEnd;
        }
    } else {
        dialogState = Idle;
    }
}

// "はい" checks again what the menu checked: the game may have run on since,
// and a war without a border would have no province to fight over.
void handleConfirmClick(int player, int owner, int32_t year, const int* sounds) {
    const bool confirming =
        dialogState == ConfirmWar || dialogState == ConfirmAlliance || dialogState == ConfirmAllianceEnd;
    if (!confirming) return;
    if (onYesButton()) {
        if (dialogState == ConfirmWar && mayDeclareWar(player, owner)) {
            play(sounds, warSound);
            countries[player].atWar[owner] = true;
            countries[owner].atWar[player] = true;
            // Negotiation is set before startPlayerBattle because that function does nothing in
            // any other state; a win leaves the state there for the player's demand.
            dialogState = Negotiation;
            startPlayerBattle(player, owner);
            if (battle->outcome == Draw || battle->outcome == DefenderWins) dialogState = Report;
            // For a Report, resetting frameCount makes handleReportClick wait out clickDelayFrames
            // before a click can close it.
            paused = true;
            frameCount = 0;
            return;
        }
        if (dialogState == ConfirmAlliance && mayFormAlliance(player, owner)) {
            play(sounds, confirmSound);
            makeAlliance(year, player, owner);
            dialogState = Idle;
            return;
        }
        if (dialogState == ConfirmAllianceEnd && mayEndAlliance(player, owner)) {
            play(sounds, confirmSound);
            endAlliance(year, player, owner, player);
            dialogState = Idle;
            return;
        }
    } else if (!onNoButton()) {
        return;
    }
    // "いいえ", or a "はい" whose conditions no longer hold.
    play(sounds, confirmSound);
    dialogState = Idle;
}

void startPlayerBattle(int player, int owner) {
    if (dialogState != Negotiation) return;
    setupBattle(*battle, player, owner);
    resolveBattle(*battle);
    decideOutcome(*battle);
}

void handleNegotiationClick(int player, int owner, int32_t year, const int* sounds) {
    if (dialogState != Negotiation) return;
    if (onLandDemandButton()) {
        play(sounds, confirmSound);
        // Owner loses the province that setupBattle found on the border, which need not be the
        // province selected on the map.
        takeContestedProvince(year, player, owner);
        applyBattle(*battle);
        dialogState = Idle;
        frameCount = 0;
    } else if (onAllianceBreakDemandButton() && battle->defenderHasAlly) {
        play(sounds, confirmSound);
        forceAllianceEnd(year, player, owner, battle->defenderAlly);
        dialogState = Idle;
        applyBattle(*battle);
        frameCount = 0;
    }
}

void handleReportClick() {
    // frameCount was reset when the report opened, so the click that confirmed the war, or one
    // just after it, cannot close the report.
    if (dialogState != Report || frameCount <= clickDelayFrames) return;
    dialogState = Idle;
    applyBattle(*battle);
}

void handleProvinceClick(int player, int32_t& selectedProvince) {
    if (frameCount < clickDelayFrames || battleWaits()) return;
    // Markers are tested in index order, so where two overlap, the lower-numbered province is
    // selected.
    for (int i = 0; i < provinceCount; ++i) {
        const Province& province = provinces[i];
        if (!onMarker(province, mouseX, mouseY)) continue;
        selectedProvince = i;
        dialogState = province.owner == player ? OwnProvinceSelected : ForeignProvinceSelected;
        return;
    }
    // A click off every marker closes a selection, never a pending question.
    if (dialogState < ConfirmWar) dialogState = Idle;
}

void togglePause(const int* sounds) {
    if (battleWaits() || frameCount <= clickDelayFrames) return;
    play(sounds, confirmSound);
    paused = !paused;
    frameCount = 0;
}

// One level per frame, however many notches the wheel turned.
void changeSpeed() {
    const int notches = takeWheelCount(1);
    // There are four levels, 0 to 3; a turn past either end is dropped, not saved for later.
    if (notches > 0 && speedLevel < 3) ++speedLevel;
    if (notches < 0 && speedLevel > 0) --speedLevel;
}
