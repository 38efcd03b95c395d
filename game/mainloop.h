// The program's entry and its frame: the globals the game's rules share
// within a frame, the calendar, frame pacing, music rotation and input.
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

constexpr int32_t startYear = 356;
constexpr int32_t endYear = 221;
constexpr int32_t frameMilliseconds = 16;
constexpr int32_t clickDelayFrames = 30;
constexpr int32_t musicVolume = 20;
constexpr int32_t framesPerMonth[4] = {50, 40, 30, 10};

// Indices into the sounds array.
constexpr int confirmSound = 0;
constexpr int warSound = 1;

extern int32_t mouseX, mouseY;
extern bool paused;
extern int32_t frameCount;
extern int32_t speedLevel;
extern int32_t dialogState;  // a DialogState
extern int32_t lastFrameTick;
extern int32_t musicTrack;

// The game's entry; the process's exit code.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showMode);

void waitForNextFrame();
void updateMusic(const char16_t (*musicFiles)[32]);
bool ownsAllProvinces(int country);
int readMouse();
bool isLeftButton(int buttons);
bool isRightButton(int buttons);
bool isMiddleButton(int buttons);

// The pictures, sounds and music names the entry loads once per run.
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

enum class MainLoopEnd { BackToTitle, WindowClosed };

// Runs the frames of one game until one of its ends sends the player back
// to the title, or the window is closed.
MainLoopEnd runMainLoop(GameSession& session, const GameResources& resources);
// The month clock, run after the frame is counted.
void advanceCalendar(GameSession& session);
