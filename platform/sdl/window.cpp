// The window, its frame and its messages.
#include "platform/backend.h"
#include "platform/devices/device_settings.h"
#include "platform/devices/library_messages.h"
#include "platform/platform.h"
#include "platform/report.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/state.h"
#include "platform/utf8.h"

namespace sdl {

namespace {
State theState;

void releaseAll() {
    State& s = theState;
    for (Picture& picture : s.pictures) {
        if (picture.texture) SDL_DestroyTexture(picture.texture);
        picture = Picture{};
    }
    for (Mix_Chunk*& sound : s.sounds) {
        if (sound) Mix_FreeChunk(sound);
        sound = nullptr;
    }
    closeMixer();
    stopText();
    resetFrame();
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    if (s.window) SDL_DestroyWindow(s.window);
    SDL_Quit();
    releaseInstance(s.instanceSocket);
    releaseTerminationSignals();
    s = State{};
    resetHeldInput();
}

// With no display SDL falls back to a window that nobody sees; that counts as
// a window that can't be made, unless that driver was asked for by name.
bool isVisibleDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    bool unseen = SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return !unseen || (asked && SDL_strcasecmp(asked, driver) == 0);
}

}  // namespace

void handleEvent(const SDL_Event& event) {
    State& s = theState;
    switch (event.type) {
    case SDL_QUIT:
        s.closed = true;
        break;
    case SDL_MOUSEWHEEL:
        s.wheel += event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        break;
    case SDL_WINDOWEVENT:
        // A message box's window has events of its own, some still queued
        // when it is gone.
        if (event.window.windowID != SDL_GetWindowID(s.window)) break;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE: s.closed = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: s.focusLost = true; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: s.focusLost = false; break;
        case SDL_WINDOWEVENT_MINIMIZED: s.minimized = true; break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: s.minimized = false; break;
        case SDL_WINDOWEVENT_EXPOSED: showLastFrame(); break;
        default: break;
        }
        break;
    default:
        noteInputEvent(event);
        break;
    }
}

State& state() { return theState; }

// SDL's own wait for events is not used. A signal does not end it, and it
// has SDL wake the waiting thread through a second X connection, with an
// event sent to the newest window shown: sent just before that window goes
// (a message box answered, the game's window at the end), it can reach the
// X server after the window, and the X error that follows ends the program.
bool waitForEvent(SDL_Event& event) {
    constexpr Uint32 pollMilliseconds = 10;
    if (SDL_PollEvent(&event)) return true;
    SDL_Delay(pollMilliseconds);
    return false;
}

}  // namespace sdl

using sdl::state;

int startPlatform() {
    sdl::State& s = state();
    if (s.started) return 0;
    quietLibraryMessages();
    const DeviceSettings& settings = deviceSettings();
    s.instanceSocket = sdl::claimInstance(settings.caption);
    if (s.instanceSocket == -1) {
        reportFailure("another copy of " + utf8FromWide(settings.caption.c_str()) + " is running");
        return -1;
    }
    // SDL's own handlers would turn SIGINT and SIGTERM into a quit event
    // that nothing sees while a message box is open, and SIGHUP not at all:
    // the platform notes all three itself, and every wait looks at the note.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    catchTerminationSignals();
    // A game whose texts can't be read can't be played: with no Japanese
    // font it does not start, and no window opens.
    if (!sdl::startText()) {
        sdl::releaseAll();
        return -1;
    }

    bool made = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && sdl::isVisibleDriver();
    if (!made) reportFailure("no display to open the window on");
    if (made) {
        s.window = SDL_CreateWindow(utf8FromWide(settings.caption.c_str()).c_str(), SDL_WINDOWPOS_CENTERED,
                                    SDL_WINDOWPOS_CENTERED, settings.width, settings.height, SDL_WINDOW_SHOWN);
    }
    if (s.window) s.renderer = sdl::createFrameRenderer(s.window);
    if (!s.renderer) {
        if (made) reportFailure(std::string("the window could not be opened: ") + SDL_GetError());
        sdl::releaseAll();
        return -1;
    }
    // The file layer the program named (the game: the archive reader, which
    // serves each file out of its folder's archive).
    startFileLayer();
    // With no audio device the mixer runs on no device and nothing is heard.
    openMixer(true);
    s.started = true;
    clearScreen();
    presentFrame();
    return 0;
}

int stopPlatform() {
    bool started = state().started;
    sdl::releaseAll();
    if (started) stopFileLayer();
    return 0;
}

int pumpMessages() {
    sdl::State& s = state();
    if (!s.started) return s.closed ? -1 : 0;
    beginInputFrame(heldInput());
    SDL_Event event;
    while (SDL_PollEvent(&event)) sdl::handleEvent(event);
    // In the background the game stands still: wait for the window to come
    // back, or to be closed. A click given meanwhile went to a window that
    // stood still; it is over.
    bool waited = false;
    for (;;) {
        if (terminationSignal() != 0) s.closed = true;
        if (s.closed || !(s.focusLost || s.minimized)) break;
        if (sdl::waitForEvent(event)) sdl::handleEvent(event);
        waited = true;
    }
    if (waited) beginInputFrame(heldInput());
    if (anyMasked(heldInput())) sdl::settleHeldInput(false);
    return s.closed ? -1 : 0;
}
