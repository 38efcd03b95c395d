// Sounds and music with no device: decoded as in the window so that the same
// files fail, reported to the hooks instead of played.
#include <cmath>

#include "platform/devices/media.h"
#include "platform/headless/state.h"
#include "platform/platform.h"
#include "platform/utf8.h"

using headless::state;

// Decodes the file only to prove it loads and frees it at once, keeping just its name; the handle
// is the first free slot. Fails before a start, with a null path or with all 256 slots taken.
int loadSound(const char16_t* path, int, int) {
    headless::State& s = state();
    if (!s.started || !path) return -1;
    int handle = 0;
    while (handle < headless::maxSounds && s.sounds[handle].loaded) ++handle;
    if (handle == headless::maxSounds) return -1;
    Mix_Chunk* chunk = decodeSound(path);
    if (!chunk) return -1;
    Mix_FreeChunk(chunk);
    s.sounds[handle] = {true, utf8FromWide(path)};
    return handle;
}

int startSound(int handle, int, int) {
    headless::State& s = state();
    if (handle < 0 || handle >= headless::maxSounds || !s.sounds[handle].loaded) return -1;
    if (s.soundHook) s.soundHook(s.sounds[handle].file);
    return 0;
}

int startMusicFile(const char16_t* path, int) {
    headless::State& s = state();
    // Cleared first so that a start that fails also ends the music playing before it.
    s.musicPlaying = false;
    Mix_Music* music = s.started ? decodeMusic(path) : nullptr;
    if (!music) return -1;
    double seconds = Mix_MusicDuration(music);
    s.musicPlaying = true;
    // A length that is zero, negative or NaN fails the test "seconds > 0", so the piece plays
    // endlessly. Otherwise it is rounded up to whole milliseconds: 2.0004 s gives 2001.
    s.musicEndless = !(seconds > 0);
    s.musicRemaining = s.musicEndless ? 0 : int64_t(std::ceil(seconds * 1000));
    if (s.musicHook) s.musicHook(utf8FromWide(path));
    return 0;
}

// A timed piece stops counting as playing once virtualSleep has worn musicRemaining down to 0.
int isMusicPlaying() {
    const headless::State& s = state();
    return s.musicPlaying && (s.musicEndless || s.musicRemaining > 0) ? 1 : 0;
}

int setMusicVolume(int volume) {
    state().musicVolume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    return 0;
}

int endMusic() {
    state().musicPlaying = false;
    return 0;
}
