// What the interleaved benchmarks print: medians with the middle half of
// the rounds beside them, the median of the rounds' own ratios, and the
// machine's load while they ran.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// The value at fraction q of the sorted values, between neighbours.
inline double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    double at = q * double(values.size() - 1);
    size_t below = size_t(at);
    size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

inline void printLoadAverage(const char* when) {
    double load[3];
    if (getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// One side's rounds, in the given unit (1e3: milliseconds, 1e6: microseconds).
inline void printRounds(const char* name, const std::vector<double>& seconds, double scale, const char* unit) {
    std::printf("%-9s %8.3f %s  middle half %.3f-%.3f %s\n", name, quantile(seconds, 0.5) * scale, unit,
                quantile(seconds, 0.25) * scale, quantile(seconds, 0.75) * scale, unit);
}

// The ratio a / b of each round, so that a round slowed for both sides
// counts once; its median and middle half.
inline void printRatio(const char* what, const std::vector<double>& a, const std::vector<double>& b,
                       const char* target) {
    std::vector<double> ratios;
    for (size_t r = 0; r < a.size() && r < b.size(); ++r) ratios.push_back(a[r] / b[r]);
    std::printf("%-18s %6.3f  middle half %.3f-%.3f%s\n", what, quantile(ratios, 0.5), quantile(ratios, 0.25),
                quantile(ratios, 0.75), target);
}

// The sides that `only` names ("all": every one), in their order.
template <typename Side>
std::vector<Side*> chooseSides(Side* first, Side* last, const char* only) {
    std::vector<Side*> chosen;
    for (Side* side = first; side != last; ++side) {
        if (std::strcmp(only, "all") == 0 || std::strcmp(only, side->name) == 0) chosen.push_back(side);
    }
    return chosen;
}

// One untimed pass of every side, so the system's caches hold what each
// reads, then the rounds: every side once per round, the one that goes
// first rotating. pass(side) appends one time to side.seconds.
template <typename Side, typename Pass>
void runRounds(const std::vector<Side*>& sides, int rounds, Pass pass) {
    for (Side* side : sides) pass(*side);
    for (Side* side : sides) side->seconds.clear();
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < sides.size(); ++i) pass(*sides[(size_t(round) + i) % sides.size()]);
    }
}
