// The pictures, sounds and music names the entry loads once per run and
// hands to the screens and the main loop.
#pragma once

// Indices into GameResources::sounds, the array every screen that plays a
// sound is given.
constexpr int confirmSound = 0;
constexpr int warSound = 1;

// A picture or sound that failed to load holds -1, which draws and plays
// nothing.
struct GameResources {
    int messagePicture = -1;
    int dialoguePicture = -1;
    int mapPicture = -1;
    int buttonPicture = -1;
    int pausePicture = -1;
    int titlePicture = -1;
    int* markerPictures = nullptr;  // seven, by country
    int* speedPictures = nullptr;   // four, by speed level
    int* sounds = nullptr;          // confirmSound, warSound
    char16_t musicFiles[2][32] = {};
};
