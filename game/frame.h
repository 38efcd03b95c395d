// The frame's shared state: the globals that one part of the game writes
// and another reads within a frame, the map screen's dialog states, and the
// frame's pacing, which every loop that runs frames of its own (the main
// loop, the title and selection screens, the computer battle display) uses.
#pragma once

#include <cstdint>

enum DialogState : int32_t {
    Idle = 0,
    OwnProvinceSelected = 1,
    ForeignProvinceSelected = 2,
    ConfirmWar = 3,
    ConfirmAlliance = 4,
    ConfirmAllianceEnd = 5,
    Negotiation = 6,
    Report = 7,
};

constexpr int32_t frameMilliseconds = 16;
// Input is read as held buttons; the clicks that a held button would repeat
// wait this many frames after the last reset of frameCount.
constexpr int32_t clickDelayFrames = 30;
// The length of a month in frames, by speedLevel.
constexpr int32_t framesPerMonth[4] = {50, 40, 30, 10};

// Each is zero when the program starts and lives for the whole run.
extern bool paused;
extern int32_t frameCount;
extern int32_t speedLevel;
extern int32_t dialogState;  // a DialogState
extern int32_t lastFrameTick;  // the clock at the end of the last wait

// Sleeps out what is left of frameMilliseconds since the end of the last
// wait, so that the frame's own work counts towards them; lastFrameTick
// then holds the clock as the wait ends.
void waitForNextFrame();
