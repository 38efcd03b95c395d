// Sounds and music with SDL2_mixer. With no audio device the mixer runs on
// SDL's dummy driver, so every call works and nothing is heard.
#include "platform/platform.h"
#include "platform/sdl/state.h"

using sdl::state;

int loadSound(const char16_t* path, int, int) {
    sdl::State& s = state();
    if (!s.started || !path) return -1;
    int handle = 0;
    while (handle < sdl::maxSounds && s.sounds[handle]) ++handle;
    if (handle == sdl::maxSounds) return -1;
    s.sounds[handle] = decodeSound(path);
    return s.sounds[handle] ? handle : -1;
}

int startSound(int handle, int, int) {
    sdl::State& s = state();
    if (handle < 0 || handle >= sdl::maxSounds || !s.sounds[handle]) return -1;
    return Mix_PlayChannel(-1, s.sounds[handle], 0) >= 0 ? 0 : -1;
}

int startMusicFile(const char16_t* path, int) {
    sdl::State& s = state();
    if (!s.started) return -1;
    endMusic();
    Mix_Music* music = decodeMusic(path);
    // Loops 0: the piece plays once.
    if (!music || Mix_PlayMusic(music, 0) != 0) return -1;
    s.music = music;
    return 0;
}

int isMusicPlaying() {
    return state().music && Mix_PlayingMusic() ? 1 : 0;
}

int setMusicVolume(int volume) {
    if (!isMixerOpen()) return -1;
    volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    Mix_VolumeMusic(volume * MIX_MAX_VOLUME / 255);
    return 0;
}

int endMusic() {
    sdl::State& s = state();
    if (s.music) Mix_HaltMusic();
    s.music = nullptr;
    return 0;
}
