#include "game/growth.h"

void Province::growWealth() {
    wealth += yearlyGrowth;
    if (wealth > maxProvinceWealth) wealth = maxProvinceWealth;
}

// Armies grow towards what the land can feed. Over the wealth, they fall back
// to the full count of the provinces, and one step below that while the land
// is still poorer; so only a state whose provinces are all at full wealth
// ends a year at exactly full strength.
void growSoldiers(Country& country) {
    country.soldiers += yearlyGrowth;
    if (country.soldiers > country.wealth) country.soldiers = country.provinceCount * soldiersPerProvince;
    if (country.soldiers > country.wealth) country.soldiers -= yearlyGrowth;
}

void countDownTruces(Country& country) {
    for (int32_t& years : country.truceYears) {
        if (years > 0) --years;
    }
}

void growAllProvinces() {
    for (int i = 0; i < provinceCount; ++i) provinces[i].growWealth();
}

void growAllSoldiers() {
    for (int c = 0; c < countryCount; ++c) growSoldiers(countries[c]);
}

void countDownAllTruces() {
    for (int c = 0; c < countryCount; ++c) countDownTruces(countries[c]);
}
