// Once a game year: provinces grow richer, armies grow towards what their
// wealth allows, and truces run down.
#pragma once

#include "game/world.h"

constexpr int32_t yearlyGrowth = 100;

// The army grows by yearlyGrowth. Above the state's wealth it falls back to
// full strength (provinceCount times soldiersPerProvince), and to
// yearlyGrowth below that when full strength is above the wealth too.
void growSoldiers(Country& country);
// Every truce above 0 one year shorter.
void countDownTruces(Country& country);
// The yearly steps over every province or state. The calendar runs them in
// the order growAllProvinces, recomputeAllWealth, growAllSoldiers,
// countDownAllTruces, so that armies grow towards the new wealth.
void growAllProvinces();
void growAllSoldiers();
void countDownAllTruces();
