// The peer of the game in the frame benchmark (frames.sh): a minimal SDL
// program that draws what the game's running map screen draws in a frame
// (the full-screen map, the speed picture, the sixteen province markers with
// their white left out, the date, the player's line and two log lines,
// every text rendered once and kept as a texture), presents, and sleeps
// until 16 ms have passed since the last frame, as the game does. It
// chooses its renderer as the game does, and plays the game's music the
// way the game does with no audio device (SDL_mixer on the dummy driver,
// 2048-frame buffer), so that the two differ only in the game's own work.
// Runs until its window is closed.
//
//   frame_reference DATA_FOLDER FONT_FILE
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_mixer.h>
#include <SDL2/SDL_ttf.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sdl/renderer.h"

namespace {

struct Copy {
    SDL_Texture* texture = nullptr;
    SDL_Rect target{};
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
};

// As the game loads its pictures: white becomes transparent.
SDL_Texture* loadKeyed(SDL_Renderer* renderer, const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return nullptr;
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!surface) return nullptr;
    auto* pixels = static_cast<Uint32*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            Uint32& pixel = pixels[y * surface->pitch / 4 + x];
            if ((pixel & 0xFFFFFF) == 0xFFFFFF) pixel = 0x00FFFFFF;
        }
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    SDL_FreeSurface(surface);
    return texture;
}

SDL_Texture* renderText(SDL_Renderer* renderer, TTF_Font* font, const char* text, SDL_Color color, SDL_Rect& place) {
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, color);
    if (!surface) return nullptr;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
    place.w = surface->w;
    place.h = surface->h;
    SDL_FreeSurface(surface);
    return texture;
}

long long milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: frame_reference DATA_FOLDER FONT_FILE\n");
        return 2;
    }
    const std::string data = argv[1];
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) return 1;
    IMG_Init(IMG_INIT_PNG);
    SDL_Window* window = SDL_CreateWindow("frame reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                                          480, SDL_WINDOW_SHOWN);
    SDL_Renderer* renderer = window ? sdl::createFrameRenderer(window) : nullptr;
    TTF_Font* large = TTF_OpenFont(argv[2], 15);
    TTF_Font* small = TTF_OpenFont(argv[2], 13);
    if (!renderer || !large || !small) {
        std::fprintf(stderr, "frame_reference: %s\n", SDL_GetError());
        return 1;
    }

    std::vector<Copy> frame;
    frame.push_back({loadKeyed(renderer, data + "/map.png"), {0, 0, 640, 480}, SDL_BLENDMODE_NONE});
    SDL_Texture* speed = loadKeyed(renderer, data + "/count0.png");
    SDL_Texture* markers[7] = {};
    for (int i = 0; i < 7; ++i) markers[i] = loadKeyed(renderer, data + "/marker" + std::to_string(i) + ".png");
    const SDL_Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
    struct Line { TTF_Font* font; const char* text; SDL_Color color; int x, y; } lines[] = {
        {large, "紀元前250年 1月", black, 0, 0},
        {large, "楚  富 120 兵士 300", black, 200, 0},
    };
    for (const Line& line : lines) {
        SDL_Rect place{line.x, line.y, 0, 0};
        frame.push_back({renderText(renderer, line.font, line.text, line.color, place), place, SDL_BLENDMODE_BLEND});
    }
    int speedW = 0, speedH = 0;
    SDL_QueryTexture(speed, nullptr, nullptr, &speedW, &speedH);
    frame.push_back({speed, {20, 20, speedW, speedH}, SDL_BLENDMODE_NONE});
    for (int i = 0; i < 16; ++i) {
        SDL_Texture* marker = markers[i % 7];
        int w = 0, h = 0;
        SDL_QueryTexture(marker, nullptr, nullptr, &w, &h);
        frame.push_back({marker, {60 + (i % 8) * 70, 80 + (i / 8) * 150, w, h}, SDL_BLENDMODE_BLEND});
    }
    // The log of a game's first year: two lines.
    const char* log[] = {"紀元前356年 魏が秦と同盟を結びました。", "紀元前356年 韓が燕と同盟を結びました。"};
    for (int i = 0; i < 2; ++i) {
        SDL_Rect place{0, 400 + 20 * i, 0, 0};
        frame.push_back({renderText(renderer, small, log[i], white, place), place, SDL_BLENDMODE_BLEND});
    }
    for (const Copy& copy : frame) {
        if (!copy.texture) {
            std::fprintf(stderr, "frame_reference: a picture or text failed: %s\n", SDL_GetError());
            return 1;
        }
    }

    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    Mix_Music* music = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 2048) != 0 ||
        !(music = Mix_LoadMUS((data + "/n38.mp3").c_str())) || Mix_PlayMusic(music, -1) != 0) {
        std::fprintf(stderr, "frame_reference: no music: %s\n", Mix_GetError());
        return 1;
    }

    long long lastFrame = milliseconds();
    for (bool closed = false; !closed;) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) closed |= event.type == SDL_QUIT;
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Copy& copy : frame) {
            SDL_SetTextureBlendMode(copy.texture, copy.blend);
            SDL_RenderCopy(renderer, copy.texture, nullptr, &copy.target);
        }
        SDL_RenderPresent(renderer);
        long long elapsed = milliseconds() - lastFrame;
        if (elapsed < 16) SDL_Delay(Uint32(16 - elapsed));
        lastFrame = milliseconds();
    }
    Mix_HaltMusic();
    Mix_FreeMusic(music);
    Mix_CloseAudio();
    TTF_CloseFont(large);
    TTF_CloseFont(small);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
    return 0;
}
