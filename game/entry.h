// The program's entry, the game it holds in progress and the hook through
// which tools that watch a run see that game.
#pragma once

#include <cstdint>

// The calendar counts years before the era down: a game starts in 356 and
// ends when 221 comes.
constexpr int32_t startYear = 356;
constexpr int32_t endYear = 221;

// What the entry holds for the game in progress.
struct GameSession {
    int32_t year = startYear;
    int32_t month = 1;
    int player = 0;
    int32_t selectedProvince = 0;
};

// The entry's session while WinMain runs, null otherwise; tools that watch
// a run (the replay runner) read it, the game itself never does.
extern const GameSession* runningGame;

// The game's entry; the process's exit code: -1 when the platform does not
// start (nothing loaded, nothing freed), 0 at every other end, after the
// world is freed and the platform stopped. Its arguments are not read.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showMode);
