#include "game/battle.h"

// Reads only listingCountry's side of each border: 商邱 lists 膠東 but not
// the reverse, so swapping the two countries can change the answer.
int32_t findBorderProvince(int listingCountry, int soughtCountry) {
    const Country& lister = countries[listingCountry];
    for (int j = 0; j < lister.provinceCount; ++j) {
        const Province& own = provinces[lister.provinces[j]];
        for (int32_t neighbour : own.neighbours) {
            if (neighbour == neighbourListEnd) break;
            if (provinces[neighbour].owner == soughtCountry) return neighbour;
        }
    }
    return -1;
}

namespace {

struct Side {
    bool hasAlly;
    int32_t ally;
    int32_t soldiers, allySoldiers;
    double morale, allyMorale;
};

Side sideOf(int c) {
    const Country& country = countries[c];
    Side side{country.hasAlly, country.ally, country.soldiers, 0, country.morale, 0.0};
    if (side.hasAlly) {
        side.allySoldiers = countries[side.ally].soldiers;
        side.allyMorale = countries[side.ally].morale;
    }
    return side;
}

int32_t strength(int32_t soldiers, double morale, int32_t allySoldiers, double allyMorale) {
    return static_cast<int32_t>(soldiers * morale + allySoldiers * allyMorale) / 2;
}

// The side that takes the field keeps half its army plus the margin of
// strength, shared with its ally in proportion to their soldiers; each share
// is truncated on its own. The shares give an ally of no soldiers nothing
// anyway; the single form is for a side whose two armies are both empty,
// whose shares would divide by zero. So the soldiers decide, not the flag.
void takeField(int32_t& soldiers, int32_t& allySoldiers, int32_t margin) {
    if (allySoldiers == 0) {
        soldiers = soldiers / 2 + margin;
        return;
    }
    const int32_t a = soldiers, s = allySoldiers;
    soldiers = a / 2 + margin * a / (a + s);
    allySoldiers = s / 2 + margin * s / (a + s);
}

void loseField(int32_t& soldiers, int32_t& allySoldiers) {
    soldiers /= 2;
    allySoldiers /= 2;
}

void setTruce(int a, int b) {
    countries[a].truceYears[b] = truceLength;
    countries[b].truceYears[a] = truceLength;
}

}  // namespace

void setupBattle(Battle& record, int attacker, int defender) {
    const Side a = sideOf(attacker);
    record.attacker = attacker;
    record.attackerHasAlly = a.hasAlly;
    record.attackerAlly = a.ally;
    record.attackerSoldiers = a.soldiers;
    record.attackerAllySoldiers = a.allySoldiers;
    record.attackerMorale = a.morale;
    record.attackerAllyMorale = a.allyMorale;
    const Side d = sideOf(defender);
    record.defender = defender;
    record.defenderHasAlly = d.hasAlly;
    record.defenderAlly = d.ally;
    record.province = findBorderProvince(attacker, defender);
    record.defenderSoldiers = d.soldiers;
    record.defenderAllySoldiers = d.allySoldiers;
    record.defenderMorale = d.morale;
    record.defenderAllyMorale = d.allyMorale;
}

void resolveBattle(Battle& record) {
    const int32_t a = strength(record.attackerSoldiers, record.attackerMorale, record.attackerAllySoldiers,
                               record.attackerAllyMorale);
    const int32_t d = strength(record.defenderSoldiers, record.defenderMorale, record.defenderAllySoldiers,
                               record.defenderAllyMorale);
    // With equal strengths the margin is 0, and taking the field and losing
    // it both halve every army: which side takes it makes no difference.
    if (d <= a) {
        takeField(record.attackerSoldiers, record.attackerAllySoldiers, a - d);
        loseField(record.defenderSoldiers, record.defenderAllySoldiers);
    } else {
        takeField(record.defenderSoldiers, record.defenderAllySoldiers, d - a);
        loseField(record.attackerSoldiers, record.attackerAllySoldiers);
    }
}

// The outcome compares survivors, not strengths: a side can take the field
// and still lose.
void decideOutcome(Battle& record) {
    const int32_t attackers = record.attackerSoldiers + record.attackerAllySoldiers;
    const int32_t defenders = record.defenderSoldiers + record.defenderAllySoldiers;
    const int32_t margin = attackers > defenders ? attackers - defenders : defenders - attackers;
    if (margin <= drawMargin) {
        record.outcome = Draw;
    } else {
        record.outcome = defenders < attackers ? AttackerWins : DefenderWins;
    }
}

// Uses the sides as they stood at set-up, not the countries' present
// alliances, and writes the same world however often it runs.
void applyBattle(const Battle& record) {
    const int a = record.attacker, d = record.defender;
    countries[a].atWar[d] = false;
    countries[d].atWar[a] = false;
    setTruce(a, d);
    countries[a].soldiers = record.attackerSoldiers;
    countries[d].soldiers = record.defenderSoldiers;
    if (record.attackerHasAlly) {
        countries[record.attackerAlly].soldiers = record.attackerAllySoldiers;
        setTruce(record.attackerAlly, d);
    }
    if (record.defenderHasAlly) {
        countries[record.defenderAlly].soldiers = record.defenderAllySoldiers;
        setTruce(record.defenderAlly, a);
    }
    if (record.attackerHasAlly && record.defenderHasAlly) setTruce(record.attackerAlly, record.defenderAlly);
}

void transferProvince(int newOwner) {
    // A battle set up between states without a common border names no
    // province; there is then nothing to give.
    if (battle->province < 0 || battle->province >= provinceCount) return;
    provinces[battle->province].owner = newOwner;
    provinces[battle->province].wealth = conqueredProvinceWealth;
}
