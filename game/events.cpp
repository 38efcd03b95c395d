/*
 * Each event writes its log line first and then makes its change to the world, through
 * formAlliance, breakAlliance or transferProvince and the rebuilds that follow it.
 */
#include "game/events.h"

#include "game/battle.h"
#include "game/computer.h"
#include "game/mapscreen.h"
#include "game/world.h"
#include "platform/platform.h"

namespace {

const char16_t* nameOf(int country) { return countries[country].name; }

template <typename... Names>
void writeLog(const char16_t* format, int32_t year, Names... names) {
    // The year fills the format's %d and the names fill its %s marks in order, so every format
    // must put the year first.
    wsprintfW(message, format, year, names...);
    appendLog();
}

}  // namespace

void makeAlliance(int32_t year, int country, int partner) {
    writeLog(u"紀元前%d年 %sが%sと同盟を結びました。", year, nameOf(country), nameOf(partner));
    formAlliance(country, partner);
}

void endAlliance(int32_t year, int country, int partner, int player) {
    writeLog(u"紀元前%d年 %sが%sとの同盟を解消しました。", year, nameOf(country), nameOf(partner));
    // The box is modal, so the alliance still stands while the player reads it.
    if (partner == player) showReport(u"同盟が解消されました。");
    breakAlliance(country, partner);
}

void forceAllianceEnd(int32_t year, int winner, int loser, int loserAlly) {
    writeLog(u"紀元前%d年 %sが%sに%sとの同盟を解消させました。", year, nameOf(winner), nameOf(loser),
             nameOf(loserAlly));
    // Unlike endAlliance, this shows no report box, even when loserAlly is the player.
    breakAlliance(loser, loserAlly);
}

void takeContestedProvince(int32_t year, int taker, int loser) {
    writeLog(u"紀元前%d年 %sが%sから%sを得ました。", year, nameOf(taker), nameOf(loser),
             provinces[battle->province].name);
    transferProvince(taker);
    rebuildProvinceLists();
    recomputeAllWealth();
}

void recordFall(int32_t year, int country) {
    writeLog(u"紀元前%d年 %sが滅亡しました。", year, nameOf(country));
    Country& fallen = countries[country];
    if (!fallen.hasAlly) return;
    // Only the two hasAlly flags and the partner's flag towards the fallen state are cleared; the
    // partner's ally field is left as it was.
    fallen.hasAlly = false;
    countries[fallen.ally].hasAlly = false;
    countries[fallen.ally].allied[country] = false;
}

void showReport(const char16_t* text) { MessageBoxW(nullptr, text, u"報告", MB_OK); }
