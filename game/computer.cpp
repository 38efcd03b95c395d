#include "game/computer.h"

#include "game/battle.h"
#include "game/frame.h"
#include "game/input.h"
#include "game/mapscreen.h"
#include "game/resources.h"
#include "platform/platform.h"

namespace {

void logAllianceFormed(int32_t year, int a, int b) {
    wsprintfW(message, u"紀元前%d年 %sが%sと同盟を結びました。", year, countries[a].name, countries[b].name);
    appendLog();
}

// A state looking for a partner takes the first one that is free, is not
// the player (the player makes its own alliances) and that none of its own
// provinces lists as a neighbour.
bool isFreePartner(int c, int i, int player) {
    return i != c && countries[i].alive && i != player && !countries[i].hasAlly && findBorderProvince(c, i) == -1;
}

void seekPartner(int c, int player, int32_t year, int32_t maxPartnerProvinces) {
    for (int i = 0; i < countryCount; ++i) {
        if (!isFreePartner(c, i, player) || countries[i].provinceCount > maxPartnerProvinces) continue;
        logAllianceFormed(year, c, i);
        formAlliance(c, i);
        return;
    }
}

void endAlliance(int c, int player, int32_t year) {
    const int ally = countries[c].ally;
    wsprintfW(message, u"紀元前%d年 %sが%sとの同盟を解消しました。", year, countries[c].name, countries[ally].name);
    appendLog();
    if (ally == player) MessageBoxW(nullptr, u"同盟が解消されました。", u"報告", MB_OK);
    breakAlliance(c, ally);
}

}  // namespace

void runComputerDiplomacy(int c, int player, int32_t year) {
    Country& country = countries[c];
    if (!country.alive || c == player) return;
    // Rule A: a state of one province allies with anyone it does not border,
    // whatever its size.
    if (!country.hasAlly && country.provinceCount == 1) seekPartner(c, player, year, ::provinceCount);
    // Rule B: a state of two provinces wants a small partner.
    if (!country.hasAlly && country.provinceCount == 2) seekPartner(c, player, year, 3);
    // Rule C: a partner grown to four provinces is a threat, not a friend.
    if (country.hasAlly && countries[country.ally].provinceCount >= 4 && country.provinceCount > 1) {
        endAlliance(c, player, year);
    }
    // Rule D: a partner that reaches one of c's provinces from its own.
    if (country.hasAlly && findBorderProvince(country.ally, c) != -1) endAlliance(c, player, year);
}

int32_t findTarget(int c) {
    const Country& country = countries[c];
    for (int i = 0; i < countryCount; ++i) {
        if (i == c || !countries[i].alive || country.allied[i] || country.truceYears[i] > 0) continue;
        if (findBorderProvince(c, i) == -1) continue;
        setupBattle(*battle, c, i);
        resolveBattle(*battle);
        decideOutcome(*battle);
        if (battle->outcome == AttackerWins) return i;
    }
    return -1;
}

void runComputerWar(int c, int player, int32_t year, const BattleDisplay& display) {
    if (!countries[c].alive || c == player || !isAtFullStrength(countries[c]) || findTarget(c) == -1) return;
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
    const int defender = battle->defender;
    if (battle->defenderHasAlly) {
        const int defenderAlly = battle->defenderAlly;
        wsprintfW(message, u"紀元前%d年 %sが%sに%sとの同盟を解消させました。", year, countries[c].name,
                  countries[defender].name, countries[defenderAlly].name);
        appendLog();
        breakAlliance(defender, defenderAlly);
    } else {
        wsprintfW(message, u"紀元前%d年 %sが%sから%sを得ました。", year, countries[c].name, countries[defender].name,
                  provinces[battle->province].name);
        appendLog();
        transferProvince(c);
        rebuildProvinceLists();
        recomputeAllWealth();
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

void formAlliance(int a, int b) {
    countries[a].hasAlly = true;
    countries[a].ally = b;
    countries[a].allied[b] = true;
    countries[b].hasAlly = true;
    countries[b].ally = a;
    countries[b].allied[a] = true;
}

void breakAlliance(int a, int b) {
    if (!countries[a].hasAlly) return;
    countries[a].hasAlly = false;
    countries[a].allied[b] = false;
    countries[b].hasAlly = false;
    countries[b].allied[a] = false;
}

void checkEliminations(int32_t year) {
    for (int i = 0; i < countryCount; ++i) {
        Country& country = countries[i];
        if (!country.alive || !markEliminatedIfEmpty(country)) continue;
        wsprintfW(message, u"紀元前%d年 %sが滅亡しました。", year, country.name);
        appendLog();
        // The fallen state's partner is freed without a message box, even
        // when it is the player.
        if (country.hasAlly) {
            country.hasAlly = false;
            countries[country.ally].hasAlly = false;
            countries[country.ally].allied[i] = false;
        }
    }
}

bool markEliminatedIfEmpty(Country& country) {
    if (country.provinceCount != 0) return false;
    country.alive = false;
    return true;
}

bool isEliminated(int index) { return !countries[index].alive; }

// Only a state at exactly full strength attacks; after the yearly update
// that means all its provinces are at full wealth again.
bool isAtFullStrength(const Country& country) {
    return country.provinceCount * soldiersPerProvince == country.soldiers;
}
