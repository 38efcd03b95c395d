// Control of the headless backend: no window and no sound device. Tests and
// tools (the replay runner) feed input and message-box answers, and observe
// the draw calls, sounds and music the program makes. Time is virtual:
// Sleep advances the clock and nothing waits.
//
// Files are read through the installed file-operation table and decoded as
// in the window (pictures, sounds and music), so a file that fails there
// fails here too; nothing is shown or heard.
//
// Music: a started piece "plays" for its decoded length on the virtual
// clock (only Sleep moves it on), so that a replay sees the pieces rotate;
// finishMusic() ends it at once. A piece whose length can't be told plays
// until finishMusic() or endMusic().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace headless {

// One recorded draw call. Texts are UTF-8, formatted as they were drawn.
struct DrawCall {
    enum Kind { Picture, Text } kind;
    int x = 0, y = 0;
    // Picture: the handle drawn, the file it was loaded from (empty for a
    // handle that is not loaded) and whether the colour key applied.
    int handle = -1;
    std::string file;
    bool keyed = false;
    // Text: the text, its colour and the font size in pixels.
    std::string text;
    uint8_t red = 0, green = 0, blue = 0;
    int size = 0;
};

// Back to the state of a fresh process: no window, nothing loaded, input
// released, clock at 0, no hooks, no queued answers.
void reset();

// Input as it stands from now on, read as the window reads a person's hands
// (platform/devices/held_input.h): a change of the held state is a press or a
// release.
void setCursor(int x, int y);
void setButtons(int bits);  // 1 left, 2 right, 4 middle
void setKey(int keyCode, bool down);
// A press and its release before the next frame reads them: a quick click.
// A button or key already held is released (its press was earlier).
void tapButtons(int bits);
void tapKey(int keyCode);
void addWheel(int notches);  // + away from the user
// The window is closed: pumpMessages reports it from its next call on.
void closeWindow();
// startPlatform fails (as with no display, or a second copy).
void failNextStart();

// Called at the start of every pumpMessages, once the last frame's quick
// presses are over and before it looks at the closed flag: the place where
// a driver applies its next inputs.
void setPumpHook(std::function<void()> hook);
// Answers every MessageBoxW; without a hook a question gets IDNO and a report
// IDOK. Texts are UTF-8.
void setMessageBoxHook(
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)> hook);
// Told the file name (as the program named it, UTF-8) of every sound started
// and every music file started.
void setSoundHook(std::function<void(const std::string& file)> hook);
void setMusicHook(std::function<void(const std::string& file)> hook);
// Makes the playing music end, as if the piece had finished.
void finishMusic();

// The draw calls of the last presented frame, in order: everything drawn
// since the last clearScreen, as presentFrame found it. Draw calls with a
// handle that is not loaded are listed too (they draw nothing).
const std::vector<DrawCall>& lastFrame();
// Counters.
int pumpCount();
int presentCount();
uint32_t clockMilliseconds();
// Sets the virtual clock (tests of the clock's 31-bit wrap).
void setClockMilliseconds(uint32_t milliseconds);
// The music volume last set, 0 to 255.
int musicVolume();

}  // namespace headless
