// Small media files that tests make for themselves, so that no binary file
// has to be kept in the tree.
#pragma once

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdint>
#include <filesystem>
#include <string>

// A square PNG: a red frame frameWidth pixels wide around a white inside.
inline bool writeFramedPicture(const std::filesystem::path& path, int size, int frameWidth) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, 0xFFFF0000);
    SDL_Rect inside{frameWidth, frameWidth, size - 2 * frameWidth, size - 2 * frameWidth};
    SDL_FillRect(surface, &inside, 0xFFFFFFFF);
    bool ok = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return ok;
}

// The bytes of a WAV file holding silence: 8 kHz, mono, 16 bits.
inline std::string silentWav(uint32_t sampleBytes) {
    std::string bytes;
    auto text = [&](const char* s) { bytes.append(s, 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes += char(v >> 8 * i); };
    auto u16 = [&](uint16_t v) { bytes += char(v); bytes += char(v >> 8); };
    text("RIFF"); u32(36 + sampleBytes); text("WAVE");
    text("fmt "); u32(16); u16(1); u16(1); u32(8000); u32(16000); u16(2); u16(16);
    text("data"); u32(sampleBytes);
    bytes.append(sampleBytes, '\0');
    return bytes;
}
