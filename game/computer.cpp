#include "game/computer.h"

#include "game/battle.h"
#include "game/events.h"
#include "game/frame.h"
#include "game/input.h"
#include "game/mapscreen.h"
#include "game/resources.h"
#include "platform/platform.h"

namespace {

// A state looking for a partner takes the first one that is free, is not
// the player (the player makes its own alliances) and that none of its own
// provinces lists as a neighbour.
bool isFreePartner(int computer, int candidate, int player) {
    return candidate != computer && countries[candidate].alive && candidate != player &&
           !countries[candidate].hasAlly && findBorderProvince(computer, candidate) == -1;
}

void seekPartner(int computer, int player, int32_t year, int32_t maxPartnerProvinces) {
    for (int i = 0; i < countryCount; ++i) {
        if (!isFreePartner(computer, i, player) || countries[i].provinceCount > maxPartnerProvinces) continue;
        makeAlliance(year, computer, i);
        return;
    }
}

}  // namespace

void runComputerDiplomacy(int computer, int player, int32_t year) {
    Country& country = countries[computer];
    if (!country.alive || computer == player) return;
    // Rule A: a state of one province allies with anyone it does not border,
    // whatever its size.
    if (!country.hasAlly && country.provinceCount == 1) seekPartner(computer, player, year, ::provinceCount);
    // Rule B: a state of two provinces wants a small partner.
    if (!country.hasAlly && country.provinceCount == 2) seekPartner(computer, player, year, 3);
    // Rule C: a partner grown to four provinces is a threat, not a friend.
    if (country.hasAlly && countries[country.ally].provinceCount >= 4 && country.provinceCount > 1) {
        endAlliance(year, computer, country.ally, player);
    }
    // Rule D: a partner whose own provinces list one of this state's.
    if (country.hasAlly && findBorderProvince(country.ally, computer) != -1) {
        endAlliance(year, computer, country.ally, player);
    }
}

int32_t findTarget(int attacker) {
    const Country& country = countries[attacker];
    for (int i = 0; i < countryCount; ++i) {
        if (i == attacker || !countries[i].alive || country.allied[i] || country.truceYears[i] > 0) continue;
        if (findBorderProvince(attacker, i) == -1) continue;
        setupBattle(*battle, attacker, i);
        resolveBattle(*battle);
        decideOutcome(*battle);
        if (battle->outcome == AttackerWins) return i;
    }
    return -1;
}

void runComputerWar(int computer, int player, int32_t year, const BattleDisplay& display) {
    if (!countries[computer].alive || computer == player || !isAtFullStrength(countries[computer])) return;
    if (findTarget(computer) == -1) return;
    // The record now holds the winning simulation; the attack is carried out
    // from it.
    const bool playerTakesPart[3] = {
        battle->defender == player,
        battle->defenderHasAlly && battle->defenderAlly == player,
        battle->attackerHasAlly && battle->attackerAlly == player,
    };
    for (bool takesPart : playerTakesPart) {
        if (!takesPart) continue;
        startSound(display.sounds[warSound], 1, 1);
        frameCount = 0;
        dialogState = Report;
        showComputerBattle(year, player, display);
        // The attack is applied below, once; the report the display showed
        // is closed with it, so no later click applies the record again.
        dialogState = Idle;
    }
    if (battle->defenderHasAlly) {
        forceAllianceEnd(year, computer, battle->defender, battle->defenderAlly);
    } else {
        takeContestedProvince(year, computer, battle->defender);
    }
    applyBattle(*battle);
}

void showComputerBattle(int32_t year, int player, const BattleDisplay& display) {
    for (;;) {
        if (pumpMessages() != 0) break;
        if (clearScreen() != 0) break;
        if (isKeyDown(keyEscape)) break;
        ++frameCount;
        if (frameCount > clickDelayFrames && isLeftButton(readMouse())) break;
        drawMapScreen(year, display.month, player, display.mapPicture, display.markerPictures, display.speedPictures,
                      display.pausePicture);
        drawProvincePanel(display.selectedProvince);
        drawCountryPanel(player, provinces[display.selectedProvince].owner);
        drawBattleReport(display.messagePicture);
        presentFrame();
        waitForNextFrame();
    }
    // The report is modal, like a message box: the Escape or the click that
    // closed it is not also a give-up question or a click on the map.
    forgetHeldInput();
}

void formAlliance(int country, int partner) {
    countries[country].hasAlly = true;
    countries[country].ally = partner;
    countries[country].allied[partner] = true;
    countries[partner].hasAlly = true;
    countries[partner].ally = country;
    countries[partner].allied[country] = true;
}

void breakAlliance(int country, int partner) {
    if (!countries[country].hasAlly) return;
    countries[country].hasAlly = false;
    countries[country].allied[partner] = false;
    countries[partner].hasAlly = false;
    countries[partner].allied[country] = false;
}

void checkEliminations(int32_t year) {
    for (int i = 0; i < countryCount; ++i) {
        Country& country = countries[i];
        if (country.alive && markEliminatedIfEmpty(country)) recordFall(year, i);
    }
}

bool markEliminatedIfEmpty(Country& country) {
    if (country.provinceCount != 0) return false;
    country.alive = false;
    return true;
}

bool isEliminated(int country) { return !countries[country].alive; }

// Only a state at exactly full strength attacks; after the yearly update
// that means all its provinces are at full wealth again.
bool isAtFullStrength(const Country& country) {
    return country.provinceCount * soldiersPerProvince == country.soldiers;
}
