// The headless backend's one state record, shared by its files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/devices/held_input.h"

namespace headless {

constexpr int maxPictures = 1024;
constexpr int maxSounds = 256;

// What is left of a loaded picture once it has been decoded: its file.
struct PictureRecord {
    bool loaded = false;
    std::string file;
};

struct SoundRecord {
    bool loaded = false;
    std::string file;
};

struct State {
    bool started = false;
    bool failNextStart = false;
    bool closed = false;

    PictureRecord pictures[maxPictures];
    SoundRecord sounds[maxSounds];

    // Draw calls since the last clearScreen (the back buffer keeps what was
    // drawn until it is cleared) and the list as the last presentFrame showed it.
    std::vector<DrawCall> backBuffer;
    std::vector<DrawCall> presented;
    int pumpCount = 0;
    int presentCount = 0;

    uint32_t clock = 0;

    int cursorX = 0, cursorY = 0;
    int wheel = 0;

    // Music plays for its decoded length on the virtual clock; endless when
    // the length is unknown, until finishMusic or endMusic.
    bool musicPlaying = false;
    bool musicEndless = false;
    int64_t musicRemaining = 0;
    int musicVolume = 255;

    std::function<void()> pumpHook;
    std::function<int(const std::string&, const std::string&, unsigned)> messageBoxHook;
    std::function<void(const std::string&)> soundHook;
    std::function<void(const std::string&)> musicHook;
};

State& state();

// Releases what startPlatform and the loads made (pictures, sounds, music).
void releaseDevices();

// The virtual clock, which serves currentMilliseconds and Sleep from the
// state's creation on.
int32_t virtualMilliseconds();
void virtualSleep(uint32_t milliseconds);

}  // namespace headless
