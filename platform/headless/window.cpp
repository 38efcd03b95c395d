// Start and stop, the frame, pictures, text and message boxes, with no window.
#include <SDL2/SDL.h>

#include "platform/backend.h"
#include "platform/devices/device_settings.h"
#include "platform/devices/library_messages.h"
#include "platform/devices/media.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/utf8.h"

using headless::state;

namespace headless {

// Serves both reset and stopPlatform. The started flag is cleared last, so a later startPlatform
// runs its whole start again, mixer included.
void releaseDevices() {
    State& s = state();
    for (PictureRecord& picture : s.pictures) picture = PictureRecord{};
    for (SoundRecord& sound : s.sounds) sound = SoundRecord{};
    s.musicPlaying = false;
    closeMixer();
    // SDL keeps its hints and a few records until it is quit for good.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    s.started = false;
}

}  // namespace headless

int startPlatform() {
    headless::State& s = state();
    // The planned failure is used up by this one call, even when the platform is already running;
    // the next start proceeds as usual.
    if (s.failNextStart) {
        s.failNextStart = false;
        return -1;
    }
    // A second start while running changes nothing: the file layer and the mixer are not brought
    // up twice.
    if (s.started) return 0;
    quietLibraryMessages();
    // The file layer the program named (the game: the archive reader, which
    // serves each file out of its folder's archive).
    startFileLayer();
    // Sounds are decoded as in the window, so the mixer runs, on no device.
    openMixer(false);
    s.started = true;
    s.closed = false;
    s.backBuffer.clear();
    return 0;
}

int stopPlatform() {
    // Read before releaseDevices clears it, so the file layer is stopped only after a start
    // brought it up; a stop without a start, or a second stop, leaves it alone.
    bool started = state().started;
    headless::releaseDevices();
    if (started) stopFileLayer();
    return 0;
}

int clearScreen() {
    state().backBuffer.clear();
    return 0;
}

int presentFrame() {
    headless::State& s = state();
    // A copy, so that later draws don't change what lastFrame returns. The back buffer is kept:
    // without a clearScreen the next frame lists these calls again.
    s.presented = s.backBuffer;
    ++s.presentCount;
    return 0;
}

int pumpMessages() {
    headless::State& s = state();
    beginInputFrame(heldInput());
    if (s.pumpHook) s.pumpHook();
    ++s.pumpCount;
    // The closed flag is read after the hook, so a hook that calls closeWindow is reported by this
    // same pump.
    return s.closed ? -1 : 0;
}

int loadPicture(const char16_t* path, int) {
    headless::State& s = state();
    if (!s.started || !path) return -1;
    int handle = 0;
    while (handle < headless::maxPictures && s.pictures[handle].loaded) ++handle;
    if (handle == headless::maxPictures) return -1;
    SDL_Surface* picture = decodePicture(path, deviceSettings().colorKey);
    if (!picture) return -1;
    SDL_FreeSurface(picture);
    s.pictures[handle] = {true, utf8FromWide(path)};
    return handle;
}

int drawPicture(int x, int y, int handle, int transparent) {
    headless::State& s = state();
    headless::DrawCall call;
    call.kind = headless::DrawCall::Picture;
    call.x = x;
    call.y = y;
    call.handle = handle;
    call.keyed = transparent != 0;
    // A call with a handle that is not loaded is still recorded, with an empty file, and returns
    // -1.
    bool loaded = handle >= 0 && handle < headless::maxPictures && s.pictures[handle].loaded;
    if (loaded) call.file = s.pictures[handle].file;
    s.backBuffer.push_back(std::move(call));
    return loaded ? 0 : -1;
}

int renderTextArgs(int x, int y, uint32_t color, const char16_t* format,
                   std::initializer_list<FormatArg> args) {
    if (!format) return -1;
    char16_t text[1024];
    formatWide(text, std::size(text), format, args);
    headless::DrawCall call;
    call.kind = headless::DrawCall::Text;
    call.x = x;
    call.y = y;
    call.text = utf8FromWide(text);
    unpackColor(color, call.red, call.green, call.blue);
    call.size = deviceSettings().textSize;
    state().backBuffer.push_back(std::move(call));
    return 0;
}

int MessageBoxW(void*, const char16_t* text, const char16_t* caption, unsigned flags) {
    headless::State& s = state();
    // The low four bits of the flags choose the buttons: a yes/no question gets IDNO, anything
    // else IDOK, unless a hook answers. The held input is masked either way.
    int answer = (flags & 0xF) == MB_YESNO ? IDNO : IDOK;
    if (s.messageBoxHook) answer = s.messageBoxHook(utf8FromWide(text), utf8FromWide(caption), flags);
    maskHeldInput(heldInput());
    return answer;
}
