#include "platform/devices/media.h"

#include <png.h>

#include <algorithm>
#include <climits>

#include "platform/loaders.h"
#include "platform/report.h"
#include "platform/utf8.h"

namespace {

// A music file decoded once and kept while the mixer is open: the game
// starts its two pieces again and again, and a short one every few frames.
// The mixer streams from the file's bytes while the piece plays.
struct MusicPiece {
    std::u16string path;
    std::vector<uint8_t> bytes;
    Mix_Music* music = nullptr;
};
// The game has two pieces.
constexpr int maxMusicPieces = 4;

struct MixerState {
    bool open = false;
    bool onDevice = false;
    MusicPiece pieces[maxMusicPieces];
    int nextPiece = 0;
    std::vector<std::u16string> failedMusic;
};
MixerState mixer;

void releasePiece(MusicPiece& piece) {
    // Freeing music that plays halts it first; the bytes go after.
    if (piece.music) Mix_FreeMusic(piece.music);
    piece = MusicPiece{};
}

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

// The screen is 640x480 and every picture of the game fits on it. A picture
// larger than this on either side serves no screen of the game, and decoded
// it would cost its width x height x 4 bytes (1.6 GB at 20000x20000) and
// seconds of a black window; its header tells its size before it is decoded.
constexpr uint32_t maxPictureSide = 4096;

SDL_RWops* readOnlyStream(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes.size() > size_t(INT_MAX)) return nullptr;
    return SDL_RWFromConstMem(bytes.data(), int(bytes.size()));
}

// The game's pictures are PNG, like every file that it loads as one: the
// type is fixed, so that a picture's size can be read from its header before
// anything is decoded. The header is the 8-byte signature and then, always
// first, the 13-byte IHDR chunk: length, type, then width and height as
// big-endian 32-bit numbers.
bool readPngSize(const std::vector<uint8_t>& bytes, uint32_t& width, uint32_t& height) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t header[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    if (bytes.size() < 24 || !std::equal(signature, signature + 8, bytes.begin()) ||
        !std::equal(header, header + 8, bytes.begin() + 8))
        return false;
    auto bigEndian = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    width = bigEndian(16);
    height = bigEndian(20);
    return true;
}

// libpng through its simplified interface, which hands its errors and
// warnings back in the image record instead of writing them on standard
// error as its default handlers do ("libpng error: ..."): a damaged picture
// is told once, as the game's own line, in libpng's words.
SDL_Surface* decodePng(const char16_t* path, const std::vector<uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        reportFileFailure("picture", path, std::string("could not be decoded: ") + image.message);
        return nullptr;
    }
    // ARGB8888 as the bytes lie in memory.
    image.format = SDL_BYTEORDER == SDL_LIL_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    // Without it a 16-bit picture counts as linear light and is brightened
    // on the way to 8 bits; the colours are taken as they are stored.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    SDL_Surface* picture =
        SDL_CreateRGBSurfaceWithFormat(0, int(image.width), int(image.height), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!picture) {
        png_image_free(&image);
        reportFileFailure("picture", path, std::string("could not be decoded: ") + SDL_GetError());
        return nullptr;
    }
    if (!png_image_finish_read(&image, nullptr, picture->pixels, picture->pitch, nullptr)) {
        reportFileFailure("picture", path, std::string("could not be decoded: ") + image.message);
        png_image_free(&image);
        SDL_FreeSurface(picture);
        return nullptr;
    }
    return picture;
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

SDL_Surface* decodePicture(const char16_t* path, const ColorKey& key) {
    std::vector<uint8_t> bytes;
    bool found = false;
    if (!readPictureFile(path, bytes, &found)) {
        reportFileFailure("picture", path, found ? "could not be read" : "not found");
        return nullptr;
    }
    uint32_t width = 0, height = 0;
    if (!readPngSize(bytes, width, height)) {
        reportFileFailure("picture", path, "not a PNG picture");
        return nullptr;
    }
    if (width > maxPictureSide || height > maxPictureSide) {
        reportFileFailure("picture", path,
                          std::to_string(width) + "x" + std::to_string(height) + " pixels, larger than " +
                              std::to_string(maxPictureSide) + "x" + std::to_string(maxPictureSide));
        return nullptr;
    }
    SDL_Surface* picture = decodePng(path, bytes);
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
    // The platform stops: what failed is looked at anew after a new start.
    forgetReportedFiles();
    if (!mixer.open) return;
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    for (MusicPiece& piece : mixer.pieces) releasePiece(piece);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer = MixerState{};
}

bool isMixerOpen() { return mixer.open; }

bool isMixerOnDevice() { return mixer.onDevice; }

Mix_Chunk* decodeSound(const char16_t* path) {
    if (!mixer.open) {
        reportFileFailure("sound", path, "no audio mixer");
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    bool found = false;
    if (!readWholeFile(path, bytes, &found)) {
        reportFileFailure("sound", path, found ? "could not be read" : "not found");
        return nullptr;
    }
    SDL_RWops* stream = readOnlyStream(bytes);
    if (!stream) return nullptr;
    // The chunk holds the decoded samples, so the file's bytes may go. The
    // stream is closed here: the mixer leaks it when it can't tell the type.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 0);
    SDL_RWclose(stream);
    if (!chunk) reportFileFailure("sound", path, std::string("could not be decoded: ") + Mix_GetError());
    return chunk;
}

Mix_Music* decodeMusic(const char16_t* path) {
    if (!path) return nullptr;
    if (!mixer.open) {
        reportFileFailure("music", path, "no audio mixer");
        return nullptr;
    }
    for (const std::u16string& failed : mixer.failedMusic) {
        if (failed == path) return nullptr;
    }
    for (MusicPiece& piece : mixer.pieces) {
        if (piece.music && piece.path == path) return piece.music;
    }
    // A program that names more pieces than there are places gives up the
    // one it decoded longest ago; a piece that plays stops as it is freed,
    // so only a start of other music makes room.
    MusicPiece& piece = mixer.pieces[mixer.nextPiece];
    mixer.nextPiece = (mixer.nextPiece + 1) % maxMusicPieces;
    releasePiece(piece);
    SDL_RWops* stream = nullptr;
    bool found = false;
    if (readWholeFile(path, piece.bytes, &found)) {
        stream = readOnlyStream(piece.bytes);
    } else {
        reportFileFailure("music", path, found ? "could not be read" : "not found");
    }
    // The mixer's MP3 detection misses files that start with a bare frame of
    // some layouts; the game's music is MP3 only, so the type is forced.
    if (stream) {
        piece.music = Mix_LoadMUSType_RW(stream, MUS_MP3, 1);
        if (!piece.music) reportFileFailure("music", path, std::string("could not be decoded: ") + Mix_GetError());
    }
    if (!piece.music) {
        releasePiece(piece);
        mixer.failedMusic.emplace_back(path);
        return nullptr;
    }
    piece.path = path;
    return piece.music;
}
