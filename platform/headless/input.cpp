// Input as the driver set it, and the virtual clock.
#include "platform/headless/state.h"
#include "platform/platform.h"

using headless::state;

int readCursorPosition(int* x, int* y) {
    if (x) *x = state().cursorX;
    if (y) *y = state().cursorY;
    return 0;
}

int takeWheelCount(int clear) {
    int notches = state().wheel;
    if (clear == 1) state().wheel = 0;
    return notches;
}

namespace headless {

int32_t virtualMilliseconds() { return int32_t(state().clock & 0x7FFFFFFF); }

// Nothing waits: the clock moves on, and so does the music.
void virtualSleep(uint32_t milliseconds) {
    State& s = state();
    s.clock += milliseconds;
    s.musicRemaining = s.musicRemaining > milliseconds ? s.musicRemaining - milliseconds : 0;
}

}  // namespace headless
