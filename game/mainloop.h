// The main loop of one game: its frame, the month clock, the music rotation
// and the ends of a game.
#pragma once

#include <cstdint>

#include "game/entry.h"
#include "game/resources.h"

constexpr int32_t musicVolume = 20;

// Which of the two music files starts next; it carries over from one game
// to the next.
extern int32_t musicTrack;

void updateMusic(const char16_t (*musicFiles)[32]);
bool ownsAllProvinces(int country);

enum class MainLoopEnd { BackToTitle, WindowClosed };

// Runs the frames of one game until one of its ends sends the player back
// to the title, or the window is closed.
MainLoopEnd runMainLoop(GameSession& session, const GameResources& resources);
// The month clock, run after the frame is counted.
void advanceCalendar(GameSession& session);
