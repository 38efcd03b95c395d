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

// When no music plays, starts musicFiles[musicTrack] once in the background
// at musicVolume and moves musicTrack on; musicTrack wraps to 0 after 1.
void updateMusic(const char16_t (*musicFiles)[32]);
// True when the state holds all sixteen provinces.
bool ownsAllProvinces(int country);

enum class MainLoopEnd { BackToTitle, WindowClosed };

// Runs the frames of one game until one of its ends sends the player back
// to the title, or the window is closed.
MainLoopEnd runMainLoop(GameSession& session, const GameResources& resources);
// The month clock, run after the frame is counted: unless paused, the next
// month when frameCount is a multiple of framesPerMonth[speedLevel]; after
// month 12, month 1 of the next year (one lower) and the yearly update.
void advanceCalendar(GameSession& session);
