#include "platform/devices/library_messages.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>
#include <mpg123.h>
#include <wayland-client-core.h>

#include <cstdarg>
#include <cstdio>

#include "platform/report.h"

namespace {

// ALSA tells every step of its failed search for a device ("cannot find
// card '0'", eight lines on a machine with no sound card). The game then
// runs without sound, as it is meant to; nothing here is the player's
// concern.
void dropAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// libwayland writes why it found no compositor while SDL looks for a display
// (an XDG_RUNTIME_DIR that is not set, or not a full path); the game's own
// line says that there is no display. Once the window is open, what it
// writes announces a connection that breaks, and goes on as the game's line.
void waylandMessage(const char* format, va_list arguments) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    reportFailure(std::string("wayland: ") + text);
}

// SDL logs nothing on its own in a run that goes well, and what it could log
// is said again by SDL_GetError, which the game's lines quote. Assertion
// reports are a crash's last words and go to SDL's own output.
SDL_LogOutputFunction sdlOutput = nullptr;
void* sdlOutputData = nullptr;

void sdlMessage(void*, int category, SDL_LogPriority priority, const char* message) {
    if (category == SDL_LOG_CATEGORY_ASSERT && sdlOutput) sdlOutput(sdlOutputData, category, priority, message);
}

}  // namespace

void quietLibraryMessages() {
    snd_lib_error_set_handler(dropAlsaMessage);
    wl_log_set_handler_client(waylandMessage);
    SDL_LogOutputFunction current = nullptr;
    void* currentData = nullptr;
    SDL_LogGetOutputFunction(&current, &currentData);
    if (current != sdlMessage) {
        sdlOutput = current;
        sdlOutputData = currentData;
        SDL_LogSetOutputFunction(sdlMessage, nullptr);
    }
}

// The MP3 decoder (libmpg123) writes notes and warnings on what it reads:
// "Note: Illegal Audio-MPEG-Header", "Note: Trying to resync", "Warning: Xing
// stream size off by more than 1%" for a file that is merely cut short. It
// keeps quiet only when each of its handles is told to, and SDL_mixer makes
// its handles itself and does not. So the handle is made here: SDL_mixer
// calls mpg123_new through the dynamic linker, which finds this definition
// in the program before libmpg123's own. mpg123_new is mpg123_parnew with the
// default parameters; the handle gets those, and the quiet flag. A file that
// can't be decoded still fails, and is told as the game's line.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    mpg123_handle* handle = mpg123_parnew(nullptr, decoder, error);
    if (handle) mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    return handle;
}
