// Decoding of pictures, sounds and music, shared by both device backends so
// that a file that fails to load in the window fails headless too. Bytes are
// always read through the installed file-operation table (loaders.h), then
// decoded from memory. A file that fails is told on standard error, once per
// file while the platform runs (report.h).
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <cstdint>
#include <string>

#include "platform/devices/device_settings.h"

// A picture as 32-bit ARGB. With a colour key, the key's pixels get alpha 0
// and keep their colour, so that one surface draws both with transparency
// (blended) and opaque (copied). Null when the file can't be read, is not a
// PNG, is larger than 4096 pixels on a side (refused before it is decoded),
// or can't be decoded.
SDL_Surface* decodePicture(const char16_t* path, const ColorKey& key);

// Opens the mixer. With useDevice, on the machine's audio device when one
// works; otherwise (or with no device) on SDL's dummy driver, which takes the
// sound and discards it in real time, so sounds decode and music runs its
// length with nothing heard. False when no mixer opens at all.
bool openMixer(bool useDevice);
// Also forgets which files failed: after a new start they are read, and
// told, anew.
void closeMixer();
bool isMixerOpen();
// True when the mixer plays to a real device.
bool isMixerOnDevice();

// A whole sound file decoded into samples; null on failure or with no mixer.
Mix_Chunk* decodeSound(const char16_t* path);

// Music decoded as MP3 from memory, once per file while the mixer is open:
// a second start of the same file plays the same music again. The music
// belongs to the mixer, which frees it when it closes (or, past a few
// files, when it needs the room; see media.cpp). Null when the file can't be
// read or decoded; a file that failed once is not read again until the
// mixer is closed: the game retries music every frame, and a missing file
// must not cost a file search each time.
Mix_Music* decodeMusic(const char16_t* path);
