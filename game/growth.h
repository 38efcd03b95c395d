// Once a game year: provinces grow richer, armies grow towards what their
// wealth allows, and truces run down.
#pragma once

#include "game/world.h"

constexpr int32_t yearlyGrowth = 100;

void growSoldiers(Country& country);
void countDownTruces(Country& country);
void growAllProvinces();
void growAllSoldiers();
void countDownAllTruces();
