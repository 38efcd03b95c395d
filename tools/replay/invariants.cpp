/*
 * Checks the live world records from outside, only reading them: each check returns an empty
 * string while its records agree and otherwise the first disagreement in words.
 * findBrokenInvariant runs the checks in a fixed order (ownership, amounts, alliances, fallen
 * states, frame state) and stops at the first complaint. Later checks lean on earlier ones having
 * passed; checkAmounts, for one, indexes provinces through the state lists whose entries
 * checkOwners has already bounded. The results read the globals countries, provinces, runningGame
 * and the frame variables.
 */
#include "tools/replay/invariants.h"

#include <string>

#include "game/entry.h"
#include "game/frame.h"
#include "game/world.h"

namespace {

std::string country(int c) { return "state " + std::to_string(c); }
std::string province(int p) { return "province " + std::to_string(p); }

// Inclusive at both ends: inRange(5, 0, 5) is true and inRange(6, 0, 5) is false.
bool inRange(int32_t value, int32_t low, int32_t high) { return low <= value && value <= high; }

// Owners and lists agree, the lists are ascending and the counts add up.
std::string checkOwners() {
    // How often each province appears across all lists. Each count must end at exactly one, so a
    // province that no state lists is caught below.
    int seen[provinceCount] = {};
    int total = 0;
    for (int c = 0; c < countryCount; ++c) {
        const Country& k = countries[c];
        // Bounding the count first keeps the list loop from running past provinceCount entries.
        if (!inRange(k.provinceCount, 0, provinceCount))
            return country(c) + " holds " + std::to_string(k.provinceCount) + " provinces";
        total += k.provinceCount;
        for (int i = 0; i < k.provinceCount; ++i) {
            const int32_t p = k.provinces[i];
            // Checked before provinces[p] is read on the lines below.
            if (!inRange(p, 0, provinceCount - 1)) return country(c) + " lists " + std::to_string(p);
            // Strictly ascending, so a province listed twice in one list is rejected here.
            if (i > 0 && k.provinces[i - 1] >= p) return country(c) + "'s list is not ascending";
            if (provinces[p].owner != c)
                return country(c) + " lists " + province(p) + ", owned by " + std::to_string(provinces[p].owner);
            ++seen[p];
        }
    }
    // Reported before the per-province loop, so a short or long total shows here rather than as
    // one province's list count.
    if (total != provinceCount) return "the states hold " + std::to_string(total) + " provinces";
    for (int p = 0; p < provinceCount; ++p) {
        // An out-of-range owner is named here on its own, before it could show only as a province
        // standing in no list.
        if (!inRange(provinces[p].owner, 0, countryCount - 1))
            return province(p) + " has owner " + std::to_string(provinces[p].owner);
        if (seen[p] != 1) return province(p) + " stands in " + std::to_string(seen[p]) + " lists";
    }
    return {};
}

// Relies on checkOwners having passed, since the sums index provinces through each state's list.
// Province wealth lies in 250 to 500 inclusive.
std::string checkAmounts() {
    for (int p = 0; p < provinceCount; ++p) {
        if (!inRange(provinces[p].wealth, 250, 500))
            return province(p) + " has wealth " + std::to_string(provinces[p].wealth);
    }
    for (int c = 0; c < countryCount; ++c) {
        const Country& k = countries[c];
        int32_t sum = 0;
        // Example: a state with provinces of wealth 300 and 420 must hold wealth exactly 720.
        for (int i = 0; i < k.provinceCount; ++i) sum += provinces[k.provinces[i]].wealth;
        if (k.wealth != sum)
            return country(c) + " has wealth " + std::to_string(k.wealth) + ", its provinces " + std::to_string(sum);
        if (k.soldiers < 0) return country(c) + " has " + std::to_string(k.soldiers) + " soldiers";
        for (int j = 0; j < countryCount; ++j) {
            // Every entry is checked, including the state's own, and each must lie in 0 to 5
            // years.
            if (!inRange(k.truceYears[j], 0, 5))
                return country(c) + " has a truce of " + std::to_string(k.truceYears[j]) + " years";
        }
    }
    return {};
}

// An alliance is held on both sides, and a state has at most one. The fall
// of a state clears only its partner's flag toward it, so the fallen state's
// own flags are left out.
std::string checkAlliances() {
    for (int a = 0; a < countryCount; ++a) {
        const Country& k = countries[a];
        if (!k.alive) {
            if (k.hasAlly) return "fallen " + country(a) + " still has an ally";
            continue;
        }
        // Counts the set entries of allied, so that a state with an ally can be required to hold
        // exactly one flag.
        int flags = 0;
        for (int b = 0; b < countryCount; ++b) {
            if (!k.allied[b]) continue;
            ++flags;
            if (b == a) return country(a) + " is allied with itself";
            if (!countries[b].alive) return country(a) + " is allied with fallen " + country(b);
            if (!countries[b].allied[a]) return country(a) + " is allied with " + country(b) + " but not the reverse";
        }
        if (!k.hasAlly) {
            if (flags != 0) return country(a) + " has alliance flags but no ally";
            continue;
        }
        if (flags != 1) return country(a) + " has " + std::to_string(flags) + " alliance flags";
        // The one flag must be the one at index ally, and ally is bounded before countries[ally]
        // is read below.
        if (!inRange(k.ally, 0, countryCount - 1) || !k.allied[k.ally])
            return country(a) + "'s ally " + std::to_string(k.ally) + " is not flagged";
        const Country& partner = countries[k.ally];
        if (!partner.hasAlly || partner.ally != a)
            return country(a) + "'s ally " + country(k.ally) + " is not allied back";
    }
    return {};
}

// A state without land is marked fallen by the elimination check later in
// the frame that took its last province. The battle report of a computer
// attack runs its own frames before that check, so there (dialogState
// Report) only the reverse is tested: a fallen state holds nothing.
std::string checkFallen() {
    for (int c = 0; c < countryCount; ++c) {
        const Country& k = countries[c];
        if (!k.alive && k.provinceCount != 0) return "fallen " + country(c) + " holds provinces";
        if (k.alive && k.provinceCount == 0 && dialogState != Report)
            return country(c) + " holds nothing but is not marked fallen";
    }
    return {};
}

std::string checkFrame() {
    // dialogState must lie between Idle and Report inclusive; checkFallen compares it with Report.
    if (!inRange(dialogState, Idle, Report)) return "dialogState " + std::to_string(dialogState);
    if (!inRange(speedLevel, 0, 3)) return "speedLevel " + std::to_string(speedLevel);
    if (!inRange(logCount, 0, logLineCount)) return "logCount " + std::to_string(logCount);
    // The session fields are checked only while a game is running.
    if (const GameSession* game = runningGame) {
        // endYear is passed as the low bound, so the check can pass only if endYear is not above
        // startYear.
        if (!inRange(game->year, endYear, startYear)) return "year " + std::to_string(game->year);
        if (!inRange(game->month, 1, 12)) return "month " + std::to_string(game->month);
        if (!inRange(game->player, 0, countryCount - 1)) return "player " + std::to_string(game->player);
        if (!inRange(game->selectedProvince, 0, provinceCount - 1))
            return "selectedProvince " + std::to_string(game->selectedProvince);
    }
    return {};
}

}  // namespace

std::string findBrokenInvariant() {
    // Before the world's records exist there is nothing to compare, and the result is empty, as
    // for a consistent world.
    if (!countries || !provinces) return {};
    // The order matters: the first broken check wins, and checkAmounts assumes checkOwners passed.
    for (auto check : {checkOwners, checkAmounts, checkAlliances, checkFallen, checkFrame}) {
        std::string broken = check();
        if (!broken.empty()) return broken;
    }
    return {};
}
