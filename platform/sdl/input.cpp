// Mouse and keys as held now, and the system clock.
#include <time.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/sdl/state.h"

int readCursorPosition(int* x, int* y) {
    int cursorX = 0, cursorY = 0;
    SDL_GetMouseState(&cursorX, &cursorY);
    if (x) *x = cursorX;
    if (y) *y = cursorY;
    return 0;
}

int getMouseButtons() {
    Uint32 held = SDL_GetMouseState(nullptr, nullptr);
    return (held & SDL_BUTTON_LMASK ? 1 : 0) | (held & SDL_BUTTON_RMASK ? 2 : 0) |
           (held & SDL_BUTTON_MMASK ? 4 : 0);
}

int takeWheelCount(int clear) {
    int notches = sdl::state().wheel;
    if (clear == 1) sdl::state().wheel = 0;
    return notches;
}

// The game's key codes are the keyboard's scan codes of the PC layout.
int isKeyDown(int keyCode) {
    SDL_Scancode scancode = keyCode == keySpace    ? SDL_SCANCODE_SPACE
                            : keyCode == keyEscape ? SDL_SCANCODE_ESCAPE
                                                   : SDL_SCANCODE_UNKNOWN;
    if (scancode == SDL_SCANCODE_UNKNOWN) return 0;
    return SDL_GetKeyboardState(nullptr)[scancode] ? 1 : 0;
}

int32_t currentMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t milliseconds = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1000000;
    return int32_t(milliseconds & 0x7FFFFFFF);
}

void Sleep(uint32_t milliseconds) {
    timespec left{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
