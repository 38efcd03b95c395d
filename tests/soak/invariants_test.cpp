// The soak is only as good as its checker: each broken record must be told.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/frame.h"
#include "game/world.h"
#include "tools/replay/invariants.h"

namespace {

// One way to corrupt the world after newGame: a label for the failure message, the change itself,
// and a substring the checker's report must contain.
struct Breakage {
    const char* what;
    std::function<void()> breakIt;
    const char* reported;  // a part of the report
};

// State indices: 0 秦, 1 趙, 3 韓, 4 燕, 6 楚. Province 9 is 新鄭 (韓's only one).
const Breakage breakages[] = {
    {"an owner that its list does not show", [] { provinces[9].owner = 6; }, "lists province 9"},
    {"a province in no list", [] { countries[3].provinceCount = 0; }, "hold 15 provinces"},
    {"a list out of order", [] { std::swap(countries[0].provinces[0], countries[0].provinces[1]); }, "not ascending"},
    {"an owner out of range", [] { provinces[9].owner = 7; }, "owned by 7"},
    {"wealth that is not the provinces' sum", [] { countries[1].wealth += 1; }, "state 1 has wealth"},
    {"negative soldiers", [] { countries[4].soldiers = -1; }, "-1 soldiers"},
    {"an alliance held on one side",
     [] { countries[0].hasAlly = true, countries[0].ally = 1, countries[0].allied[1] = true; }, "not the reverse"},
    {"a state without land still alive",
     [] {
         // Rebuilding the lists and wealth after moving 韓's only province keeps those rules true,
         // so the one rule left broken is that a state without land is still alive.
         provinces[9].owner = 6;
         rebuildProvinceLists();
         recomputeAllWealth();
     },
     "not marked fallen"},
    {"a fallen state that holds land", [] { countries[3].alive = false; }, "fallen state 3 holds provinces"},
};

TEST(Invariants, HoldAfterNewGameAndEachBreakageIsTold) {
    initProvinceMap();
    newGame();
    // The landless-state rule is waived while a battle report is open, so the checks here run with
    // no dialog open.
    dialogState = Idle;
    EXPECT_EQ(findBrokenInvariant(), "");
    for (const Breakage& b : breakages) {
        // A fresh game before each breakage, so each report comes from that one change alone.
        newGame();
        b.breakIt();
        EXPECT_NE(findBrokenInvariant().find(b.reported), std::string::npos)
            << b.what << ": reported \"" << findBrokenInvariant() << "\"";
    }
}

TEST(Invariants, StateWithoutLandMayWaitForTheEliminationDuringABattleReport) {
    initProvinceMap();
    newGame();
    provinces[9].owner = 6;
    rebuildProvinceLists();
    recomputeAllWealth();
    // While a report is shown, a state that has just lost its last province may still be alive
    // until the elimination follows.
    dialogState = Report;
    EXPECT_EQ(findBrokenInvariant(), "");
    // Reset so that later tests start with no dialog open.
    dialogState = Idle;
}

}  // namespace
