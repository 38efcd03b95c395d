// The invariants every rule of the game relies on, checked from outside on
// the live records: the replay runner tests them after every frame when
// asked to, and the soak asks it to in every game it plays.
#pragma once

#include <string>

// Empty while the world's records agree with each other; otherwise the
// first disagreement found, in words.
std::string findBrokenInvariant();
