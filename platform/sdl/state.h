// The SDL backend's one state record, shared by its files.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <SDL2/SDL_ttf.h>

#include <cstdint>
#include <string>

#include "platform/devices/held_input.h"
#include "platform/devices/media.h"

namespace sdl {

constexpr int maxPictures = 1024;
constexpr int maxSounds = 256;

struct Picture {
    SDL_Texture* texture = nullptr;
    int width = 0, height = 0;
};

struct State {
    bool started = false;
    // The window has been closed: every later pump reports it.
    bool closed = false;
    // A window that never got a focus event counts as active.
    bool focusLost = false;
    bool minimized = false;
    int instanceSocket = -1;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;

    Picture pictures[maxPictures];
    Mix_Chunk* sounds[maxSounds] = {};
    // The music last started; the mixer owns it (decodeMusic).
    Mix_Music* music = nullptr;

    int wheel = 0;
};

State& state();

// One event of the game's window into the state: closing, focus, exposure,
// input and the wheel. Window events of other windows are left alone.
void handleEvent(const SDL_Event& event);
// The next event, or false after a few milliseconds with none: whoever
// waits for events looks between two calls whether a termination signal
// has come.
bool waitForEvent(SDL_Event& event);


// The frame (frame.cpp). Every copy of a picture or a text goes through
// copyToFrame, into the window's back buffer; a texture must be forgotten
// before it is destroyed. showLastFrame shows the last presented frame again,
// for a window exposed while the game stands still. resetFrame forgets all.
int copyToFrame(SDL_Texture* texture, const SDL_Rect& target, SDL_BlendMode blend);
void forgetTexture(SDL_Texture* texture);
void showLastFrame();
void resetFrame();

// Input: button and key events into the held state; after a message box
// (boxClosed) or while something waits for its release, the held state
// checked against what the devices hold, since a release given over a box
// never reaches the window.
void noteInputEvent(const SDL_Event& event);
void settleHeldInput(bool boxClosed);

// Text: fonts and the cache of rendered texts, made and released with the
// window. False (told on standard error) when no font draws Japanese.
// fontOfSize: the Japanese font at a size in pixels, opened once; null
// when it can't be opened.
bool startText();
void stopText();
TTF_Font* fontOfSize(int size);

// Holds the name of the running copy, so that a second one of the same user
// refuses to start: an abstract Unix socket named after the user and the
// caption, which writes no file and goes away with the process. Abstract
// names belong to the network namespace, so a copy started in a namespace
// of its own (as the window tests run) meets no copy outside it. -1 when
// another copy holds it.
int claimInstance(const std::u16string& caption);
void releaseInstance(int socket);

}  // namespace sdl
