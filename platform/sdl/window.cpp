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

}  // namespace

State& state() { return theState; }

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
    while (!s.closed && (s.focusLost || s.minimized)) {
        if (SDL_WaitEvent(&event)) sdl::handleEvent(event);
        waited = true;
    }
    if (waited) beginInputFrame(heldInput());
    if (anyMasked(heldInput())) sdl::settleHeldInput(false);
    return s.closed ? -1 : 0;
}
