// Preloaded (LD_PRELOAD) by frames.sh into the game and into its reference
// program: notes the time of every SDL_RenderPresent, the moment a frame
// reaches the window, and the number of SDL_RenderCopy calls that made the
// frame, and writes them to the file named by PRESENT_TIMES when the
// program exits, one line each: nanoseconds on CLOCK_REALTIME, so that the
// script can set them against the moment it started the program, and the
// copies. The first line names the renderer that SDL chose (and for OpenGL
// the rasteriser behind it), which decides much of a frame's cost.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/sdl/renderer.h"

namespace {

struct Present {
    long long time;
    int copies;
};
std::vector<Present>* times = nullptr;
int copies = 0;
char rendererName[160] = "unknown";

long long now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Writer {
    Writer() { times = new std::vector<Present>(); times->reserve(1 << 16); }
    ~Writer() {
        const char* path = std::getenv("PRESENT_TIMES");
        if (FILE* file = path ? std::fopen(path, "w") : nullptr) {
            std::fprintf(file, "renderer %s\n", rendererName);
            for (const Present& p : *times) std::fprintf(file, "%lld %d\n", p.time, p.copies);
            std::fclose(file);
        }
    }
} writer;

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Present = void (*)(SDL_Renderer*);
    static Present real = reinterpret_cast<Present>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    real(renderer);
    if (!times) return;
    if (times->empty()) {
        SDL_RendererInfo info{};
        const char* gl = sdl::openGlRendererName(renderer);
        if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name)
            std::snprintf(rendererName, sizeof rendererName, "%s%s%s%s", info.name, gl ? " (" : "", gl ? gl : "",
                          gl ? ")" : "");
    }
    times->push_back({now(), copies});
    copies = 0;
}

extern "C" int SDL_RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* source,
                              const SDL_Rect* target) {
    using Copy = int (*)(SDL_Renderer*, SDL_Texture*, const SDL_Rect*, const SDL_Rect*);
    static Copy real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "SDL_RenderCopy"));
    ++copies;
    return real(renderer, texture, source, target);
}
