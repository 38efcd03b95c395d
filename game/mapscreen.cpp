/*
 * Draws the running game's map screen each frame and keeps the message log. drawMapScreen always
 * draws the map, date, player's wealth and soldiers, speed, pause and every province marker in its
 * owner's picture. Each other draw function first tests dialogState and returns unless it is in a
 * state it serves, so the main loop can call them all in a fixed order. These read provinces,
 * countries and the shared battle record. appendLog copies the shared message buffer into
 * logLines, scrolling when full, and then hands the text to appendLogObserver.
 */
#include "game/mapscreen.h"

#include "game/battle.h"
#include "game/frame.h"
#include "game/screenlayout.h"
#include "game/world.h"
#include "platform/platform.h"

// Called only when non-null, and only after the new line is stored.
void (*appendLogObserver)(const char16_t* text) = nullptr;

namespace {

uint32_t white() { return packColor(255, 255, 255); }
uint32_t black() { return packColor(0, 0, 0); }
uint32_t red() { return packColor(255, 0, 0); }
uint32_t yellow() { return packColor(255, 255, 0); }

// Copies a whole text, cut to a log line, so that a line always ends with
// its zero even if a text was ever longer than the line.
void copyLogText(char16_t (&line)[logLineLength], const char16_t* text) {
    int i = 0;
    for (; i < logLineLength - 1 && text[i] != 0; ++i) line[i] = text[i];
    line[i] = 0;
}

// Guards the ally indices taken from the battle record before they index countries.
bool namesCountry(int32_t index) { return index >= 0 && index < countryCount; }

// A battle always has a contested province; an empty name stands in for
// one that is out of range rather than reading past the province table.
const char16_t* provinceName(int32_t index) {
    return index >= 0 && index < provinceCount ? provinces[index].name : u"";
}

// Scaled by ten and truncated toward zero: a morale of 1.0 shows as 10, and 0.95 shows as 9.
int moraleShown(const Country& country) { return static_cast<int>(country.morale * 10.0); }

// Name, soldiers and morale of one state in a column of the battle report.
void drawReportColumn(int x, int y, const Country& country) {
    renderText(x, y, white(), u"%s", country.name);
    renderText(x, y + 20, white(), u"兵士%4d", country.soldiers);
    renderText(x, y + 40, white(), u"士気%4d", moraleShown(country));
}

// An ally row is drawn while the state has an ally now, and only when the
// record's ally names a state, that is, the side had an ally when the battle
// was set up; otherwise the record holds a stale ally value.
bool showsAlly(int32_t side, bool sideHadAlly, int32_t sideAlly) {
    return countries[side].hasAlly && sideHadAlly && namesCountry(sideAlly);
}

// The ally is named beside the winner whenever the record says the winner had one that names a
// state, whatever that state's alliances are now.
void drawVictory(int32_t winner, bool winnerHadAlly, int32_t winnerAlly) {
    if (winnerHadAlly && namesCountry(winnerAlly))
        renderText(270, 320, yellow(), u"%s・%sの勝利", countries[winner].name, countries[winnerAlly].name);
    else
        renderText(270, 320, yellow(), u"%sの勝利", countries[winner].name);
}

// The label is drawn from the picture's own top-left corner.
void drawButton(int x, int y, int buttonPicture, const char16_t* text) {
    drawPicture(x, y, buttonPicture, 0);
    renderText(x, y, white(), u"%s", text);
}

// The panels show in every state but Idle and the log only in Idle, so both can use the rows from
// 400 down.
bool showsPanels() { return dialogState != Idle; }

}  // namespace

void appendLog() {
    // While lines are free they fill in order. Once all are full, each line takes the one below it
    // and the oldest is lost: with A, B, C, D full, adding E gives B, C, D, E.
    if (logCount < logLineCount) {
        copyLogText(logLines[logCount], message);
        logCount += 1;
    } else {
        for (int i = 0; i + 1 < logLineCount; ++i) copyLogText(logLines[i], logLines[i + 1]);
        copyLogText(logLines[logLineCount - 1], message);
    }
    if (appendLogObserver) appendLogObserver(message);
}

void drawMapScreen(int32_t year, int32_t month, int player, int mapPicture, const int* markerPictures,
                   const int* speedPictures, int pausePicture) {
    drawPicture(0, 0, mapPicture, 0);
    // The year is counted before the era, which is why the calendar lowers it each year.
    renderText(0, 0, black(), u"紀元前%d年%2d月", year, month);
    const Country& own = countries[player];
    renderText(200, 0, black(), u"%s  富%4d 兵士%4d", own.name, own.wealth, own.soldiers);
    drawPicture(20, 20, speedPictures[speedLevel], 0);
    if (paused) drawPicture(0, 20, pausePicture, 0);
    for (int i = 0; i < provinceCount; ++i)
        drawPicture(provinces[i].x, provinces[i].y, markerPictures[provinces[i].owner], 1);
}

void drawLog() {
    if (dialogState != Idle) return;
    // The log alone uses size 13; everything else is drawn at 15, so the size is set back before
    // returning.
    setTextSize(13);
    for (int i = 0; i < logLineCount; ++i) renderText(0, 400 + 20 * i, white(), u"%s", logLines[i]);
    setTextSize(15);
}

void drawProvincePanel(int32_t selectedProvince) {
    if (!showsPanels()) return;
    // selectedProvince is used as an index with no range check, so it must name a province
    // whenever a panel shows.
    const Province& province = provinces[selectedProvince];
    renderText(480, 400, white(), u"%s", province.name);
    renderText(480, 420, white(), u"富  %4d", province.wealth);
}

void drawCountryPanel(int player, int owner) {
    if (!showsPanels()) return;
    const Country& p = countries[player];
    const Country& o = countries[owner];
    renderText(0, 400, white(), u"%s", o.name);
    // Both labels share one spot and are drawn only when the selected province belongs to another
    // state.
    if (owner != player && p.atWar[owner]) renderText(40, 400, red(), u"交戦中");
    if (owner != player && p.allied[owner]) renderText(40, 400, yellow(), u"同盟中");
    renderText(0, 420, white(), u"富  %4d", o.wealth);
    renderText(0, 440, white(), u"兵士%4d", o.soldiers);
    renderText(0, 460, white(), u"士気%4d", moraleShown(o));
    for (int i = 0; i < countryCount; ++i) {
        if (o.atWar[i]) renderText(100, 440, red(), u"交戦国：%s", countries[i].name);
        if (o.allied[i]) renderText(100, 460, yellow(), u"同盟国：%s", countries[i].name);
    }
}

void drawActionButtons(int player, int owner, int buttonPicture) {
    if (dialogState != ForeignProvinceSelected) return;
    const Country& p = countries[player];
    const Country& o = countries[owner];
    // War needs no alliance, no war already, a province on the border (findBorderProvince gives -1
    // when there is none) and no truce left.
    if (!p.allied[owner] && !p.atWar[owner] && findBorderProvince(player, owner) != -1 &&
        p.truceYears[owner] == 0)
        drawButton(260, warBand.top, buttonPicture, u"宣戦布告する");
    if (p.truceYears[owner] > 0) renderText(100, 400, yellow(), u"宣戦可能まで%d年", p.truceYears[owner]);
    // Offering an alliance needs both states free of any ally and not at war with each other. The
    // end-alliance button shares this band, but the two never show together, since one needs
    // allied[owner] false and the other true.
    if (!p.hasAlly && !p.allied[owner] && !p.atWar[owner] && !o.hasAlly)
        drawButton(260, allianceBand.top, buttonPicture, u"同盟を結ぶ");
    if (p.allied[owner]) drawButton(260, allianceBand.top, buttonPicture, u"同盟を解消");
}

void drawConfirmButtons(int buttonPicture) {
    if (dialogState != ConfirmWar && dialogState != ConfirmAlliance && dialogState != ConfirmAllianceEnd)
        return;
    drawButton(260, yesBand.top, buttonPicture, u"はい");
    drawButton(260, noBand.top, buttonPicture, u"いいえ");
}

void drawBattleReport(int messagePicture) {
    if (dialogState != Negotiation && dialogState != Report) return;
    // The battle record must already hold the battle being reported or negotiated.
    const Battle& b = *battle;
    drawPicture(200, 100, messagePicture, 0);
    renderText(280, 100, white(), u"%sの戦い", provinceName(b.province));
    // Worked out once, so that an ally's column and its soldier row are both drawn or both left
    // out.
    bool attackerAllyShown = showsAlly(b.attacker, b.attackerHasAlly, b.attackerAlly);
    bool defenderAllyShown = showsAlly(b.defender, b.defenderHasAlly, b.defenderAlly);
    drawReportColumn(200, 120, countries[b.attacker]);
    if (attackerAllyShown) drawReportColumn(200, 200, countries[b.attackerAlly]);
    drawReportColumn(340, 120, countries[b.defender]);
    if (defenderAllyShown) drawReportColumn(340, 200, countries[b.defenderAlly]);
    // An outcome that is none of the three draws no result line.
    if (b.outcome == Draw)
        renderText(270, 320, yellow(), u"引き分け");
    else if (b.outcome == AttackerWins)
        drawVictory(b.attacker, b.attackerHasAlly, b.attackerAlly);
    else if (b.outcome == DefenderWins)
        drawVictory(b.defender, b.defenderHasAlly, b.defenderAlly);
    renderText(200, 280, white(), u"兵士%4d", b.attackerSoldiers);
    if (attackerAllyShown) renderText(200, 300, white(), u"兵士%4d", b.attackerAllySoldiers);
    renderText(340, 280, white(), u"兵士%4d", b.defenderSoldiers);
    if (defenderAllyShown) renderText(340, 300, white(), u"兵士%4d", b.defenderAllySoldiers);
}

void drawNegotiationWindow(int dialoguePicture, int buttonPicture) {
    if (dialogState != Negotiation) return;
    drawPicture(500, 100, dialoguePicture, 0);
    renderText(540, 100, white(), u"交渉");
    drawButton(500, landDemandBand.top, buttonPicture, u"土地の要求");
    // The alliance-break demand is offered only when the defender had an ally as the battle was
    // set up.
    if (battle->defenderHasAlly) drawButton(500, allianceBreakDemandBand.top, buttonPicture, u"同盟解消を要求");
}
