// Mouse and keys as held now.
#include "platform/platform.h"
#include "platform/sdl/state.h"

#if PLATFORM_X11
#include <SDL2/SDL_syswm.h>
#endif

namespace sdl {

namespace {

// The game's key codes are the keyboard's scan codes of the PC layout.
struct GameKey {
    int code;
    SDL_Scancode scancode;
    const char* keysym;
};
constexpr GameKey gameKeys[] = {
    {keyEscape, SDL_SCANCODE_ESCAPE, "Escape"},
    {keySpace, SDL_SCANCODE_SPACE, "space"},
};

HeldItem* keyOf(SDL_Scancode scancode) {
    for (const GameKey& key : gameKeys) {
        if (key.scancode == scancode) return heldKey(heldInput(), key.code);
    }
    return nullptr;
}

// SDL numbers the buttons 1 left, 2 middle, 3 right; the game's bits are
// 1 left, 2 right, 4 middle.
HeldItem* buttonOf(Uint8 button) {
    HeldInput& input = heldInput();
    switch (button) {
    case SDL_BUTTON_LEFT: return &input.buttons[0];
    case SDL_BUTTON_RIGHT: return &input.buttons[1];
    case SDL_BUTTON_MIDDLE: return &input.buttons[2];
    default: return nullptr;
    }
}

#if PLATFORM_X11
// X button numbers of the game's three buttons, in the order of its bits.
constexpr unsigned xButtons[heldButtonCount] = {Button1, Button3, Button2};
constexpr unsigned xButtonMasks[heldButtonCount] = {Button1Mask, Button3Mask, Button2Mask};

bool x11Window(SDL_SysWMinfo& info) {
    SDL_VERSION(&info.version);
    return state().window && SDL_GetWindowWMInfo(state().window, &info) && info.subsystem == SDL_SYSWM_X11;
}
#endif

// What the devices hold now, asked of the X server; false where it can't be
// asked (another video driver), and the events stand alone.
bool deviceState(int& buttons, bool (&keys)[heldKeyCount]) {
#if PLATFORM_X11
    SDL_SysWMinfo info;
    if (!x11Window(info)) return false;
    Display* display = info.info.x11.display;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display, info.info.x11.window, &root, &child, &rootX, &rootY, &x, &y, &mask)) return false;
    buttons = 0;
    for (int b = 0; b < heldButtonCount; ++b) buttons |= mask & xButtonMasks[b] ? 1 << b : 0;
    char keymap[32] = {};
    XQueryKeymap(display, keymap);
    for (const GameKey& key : gameKeys) {
        KeyCode keycode = XKeysymToKeycode(display, XStringToKeysym(key.keysym));
        keys[key.code] = keycode != 0 && (keymap[keycode / 8] >> (keycode % 8) & 1);
    }
    return true;
#else
    (void)buttons;
    (void)keys;
    return false;
#endif
}

// SDL drops a press of a button it believes held. A release given over a
// message box never reaches the window, so SDL would go on believing the
// button held and drop its next press: the release is handed to it again.
void deliverLostRelease(int button) {
#if PLATFORM_X11
    SDL_SysWMinfo info;
    if (!x11Window(info)) return;
    XEvent event{};
    event.xbutton.type = ButtonRelease;
    event.xbutton.display = info.info.x11.display;
    event.xbutton.window = info.info.x11.window;
    event.xbutton.same_screen = True;
    event.xbutton.button = xButtons[button];
    XSendEvent(info.info.x11.display, info.info.x11.window, False, ButtonReleaseMask, &event);
    XFlush(info.info.x11.display);
#else
    (void)button;
#endif
}

}  // namespace

void noteInputEvent(const SDL_Event& event) {
    HeldItem* item = nullptr;
    bool down = false;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        item = buttonOf(event.button.button);
        down = event.type == SDL_MOUSEBUTTONDOWN;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // The keyboard's own repeat is the same press held on.
        if (event.key.repeat) return;
        item = keyOf(event.key.keysym.scancode);
        down = event.type == SDL_KEYDOWN;
        break;
    default:
        return;
    }
    if (!item) return;
    if (down) pressItem(*item);
    else releaseItem(*item);
}

void settleHeldInput(bool boxClosed) {
    int buttons = 0;
    bool keys[heldKeyCount] = {};
    if (!deviceState(buttons, keys)) return;
    HeldInput& input = heldInput();
    const Uint32 believed = SDL_GetMouseState(nullptr, nullptr);
    constexpr Uint32 sdlMasks[heldButtonCount] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK};
    for (int b = 0; b < heldButtonCount; ++b) {
        HeldItem& item = input.buttons[b];
        if (buttons & (1 << b) || !(boxClosed || item.masked)) continue;
        if (believed & sdlMasks[b]) deliverLostRelease(b);
        if (item.held) releaseItem(item);
    }
    for (const GameKey& key : gameKeys) {
        HeldItem& item = input.keys[key.code];
        if (!keys[key.code] && item.masked) releaseItem(item);
        // SDL lets every key go when a box opens; one held on through the
        // box is the one that opened it, or answered it.
        if (boxClosed) item.held = keys[key.code];
    }
}

}  // namespace sdl

int readCursorPosition(int* x, int* y) {
    int cursorX = 0, cursorY = 0;
    SDL_GetMouseState(&cursorX, &cursorY);
    if (x) *x = cursorX;
    if (y) *y = cursorY;
    return 0;
}

int takeWheelCount(int clear) {
    int notches = sdl::state().wheel;
    if (clear == 1) sdl::state().wheel = 0;
    return notches;
}
