// The pictures, sounds and music names the entry loads once per run and
// hands to the screens and the main loop, and the list of the game's files.
#pragma once

// Indices into GameResources::sounds, the array every screen that plays a
// sound is given.
constexpr int confirmSound = 0;
constexpr int warSound = 1;

constexpr int markerPictureCount = 7;  // one for each country
constexpr int speedPictureCount = 4;   // one for each speed level
constexpr int soundCount = 2;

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

// Files the entry loads at start. A name that stands for several files is
// a wsprintfW format whose %d runs from 0 to count - 1; each is formatted
// into a buffer of 32 characters.
struct GameFile {
    const char16_t* name;
    int count;
    bool isSound;
    // Without the map and the seven markers no screen shows the provinces
    // or who holds them: a state can be neither chosen nor played. The other
    // pictures and the sounds only dress screens whose texts are drawn
    // without them.
    bool neededToPlay;
    // Where the entry keeps this entry's handles, count of them.
    int* (*handles)(GameResources& resources);
};

// In the order the entry loads them. The loading and the search for the
// game's data (finddata.h) both read this list.
inline constexpr GameFile gameFiles[] = {
    {u"data\\message.png", 1, false, false, [](GameResources& r) { return &r.messagePicture; }},
    {u"data\\dialogue.png", 1, false, false, [](GameResources& r) { return &r.dialoguePicture; }},
    {u"data\\map.png", 1, false, true, [](GameResources& r) { return &r.mapPicture; }},
    {u"data\\marker%d.png", markerPictureCount, false, true, [](GameResources& r) { return r.markerPictures; }},
    {u"data\\botan.png", 1, false, false, [](GameResources& r) { return &r.buttonPicture; }},
    {u"data\\count%d.png", speedPictureCount, false, false, [](GameResources& r) { return r.speedPictures; }},
    {u"data\\pause.png", 1, false, false, [](GameResources& r) { return &r.pausePicture; }},
    {u"data\\title.png", 1, false, false, [](GameResources& r) { return &r.titlePicture; }},
    {u"data\\sei_ge_sui01.mp3", 1, true, false, [](GameResources& r) { return r.sounds + confirmSound; }},
    {u"data\\sen_ka_katana_03.mp3", 1, true, false, [](GameResources& r) { return r.sounds + warSound; }},
};
