#include "platform/media.h"

#include <SDL2/SDL_image.h>

#include <climits>

#include "platform/loaders.h"
#include "platform/utf8.h"

namespace {

struct MixerState {
    bool open = false;
    bool onDevice = false;
    std::vector<std::u16string> failedMusic;
};
MixerState mixer;

// Enough voices for both effects at once, each in its three buffers.
constexpr int mixerChannels = 16;
constexpr int mixerRate = 44100;
constexpr int mixerChunkSize = 2048;
// Nothing is heard on the dummy driver, so its buffer can be small; closing
// waits for the buffer in flight, and tests start and stop many times. A
// window that found no audio device keeps the device's buffer: the dummy
// driver wakes once a buffer, and at this size its wake-ups cost the game
// more CPU (about 4 % of a core) than drawing its frames.
constexpr int dummyChunkSize = 256;

SDL_RWops* readOnlyStream(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return nullptr;
    return SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
}

// driver null: SDL's own choice (or the one the environment names).
bool openMixerOn(const char* driver, int chunkSize) {
    // An override, so that a driver named in the environment can't pull the
    // dummy case back onto a device.
    if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
    bool opened = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (opened && Mix_OpenAudio(mixerRate, MIX_DEFAULT_FORMAT, 2, chunkSize) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        opened = false;
    }
    SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    return opened;
}

}  // namespace

std::string utf8FromWide(const char16_t* text) {
    std::string out;
    if (wideToUtf8(text, out)) return out;
    // A lone surrogate has no UTF-8 spelling; a shown text shows U+FFFD.
    std::u16string mended(text);
    for (size_t i = 0; i < mended.size(); ++i) {
        bool high = mended[i] >= 0xD800 && mended[i] <= 0xDBFF;
        bool pairs = high && i + 1 < mended.size() && mended[i + 1] >= 0xDC00 && mended[i + 1] <= 0xDFFF;
        if (pairs) {
            ++i;
        } else if (mended[i] >= 0xD800 && mended[i] <= 0xDFFF) {
            mended[i] = 0xFFFD;
        }
    }
    wideToUtf8(mended.c_str(), out);
    return out;
}

SDL_Surface* decodePicture(const char16_t* path, const ColorKey& key) {
    std::vector<uint8_t> bytes;
    if (!readPictureFile(path, bytes)) return nullptr;
    SDL_RWops* stream = readOnlyStream(bytes);
    if (!stream) return nullptr;
    SDL_Surface* loaded = IMG_Load_RW(stream, 0);
    SDL_RWclose(stream);
    if (!loaded) return nullptr;
    SDL_Surface* picture = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!picture || !key.set) return picture;

    const uint32_t keyColor = uint32_t(key.red) << 16 | uint32_t(key.green) << 8 | key.blue;
    SDL_LockSurface(picture);
    for (int y = 0; y < picture->h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < picture->w; ++x) {
            if ((row[x] & 0x00FFFFFF) == keyColor) row[x] = keyColor;
        }
    }
    SDL_UnlockSurface(picture);
    return picture;
}

bool openMixer(bool useDevice) {
    if (mixer.open) return true;
    if (useDevice && openMixerOn(nullptr, mixerChunkSize)) {
        mixer.onDevice = true;
    } else if (!openMixerOn("dummy", useDevice ? mixerChunkSize : dummyChunkSize)) {
        return false;
    }
    mixer.open = true;
    Mix_Init(MIX_INIT_MP3);
    Mix_AllocateChannels(mixerChannels);
    return true;
}

void closeMixer() {
    if (!mixer.open) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer = MixerState{};
}

bool isMixerOpen() { return mixer.open; }

bool isMixerOnDevice() { return mixer.onDevice; }

Mix_Chunk* decodeSound(const char16_t* path) {
    if (!mixer.open) return nullptr;
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return nullptr;
    SDL_RWops* stream = readOnlyStream(bytes);
    if (!stream) return nullptr;
    // The chunk holds the decoded samples, so the file's bytes may go. The
    // stream is closed here: the mixer leaks it when it can't tell the type.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 0);
    SDL_RWclose(stream);
    return chunk;
}

bool decodeMusic(const char16_t* path, DecodedMusic& music) {
    releaseMusic(music);
    if (!mixer.open || !path) return false;
    for (const std::u16string& failed : mixer.failedMusic) {
        if (failed == path) return false;
    }
    SDL_RWops* stream = nullptr;
    if (readWholeFile(path, music.bytes)) stream = readOnlyStream(music.bytes);
    // The mixer's MP3 detection misses files that start with a bare frame of
    // some layouts; the game's music is MP3 only, so the type is forced.
    if (stream) music.music = Mix_LoadMUSType_RW(stream, MUS_MP3, 1);
    if (!music.music) {
        music.bytes.clear();
        mixer.failedMusic.emplace_back(path);
        return false;
    }
    return true;
}

void releaseMusic(DecodedMusic& music) {
    if (music.music) {
        // Freeing music that plays halts it first; the bytes go after.
        Mix_FreeMusic(music.music);
        music.music = nullptr;
    }
    music.bytes.clear();
    music.bytes.shrink_to_fit();
}
