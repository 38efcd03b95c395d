// Preloaded into the real game (LD_PRELOAD) by frame_pacing.sh: notes the
// time of every SDL_RenderPresent, the moment a frame reaches the window,
// and writes them to the file named by PRESENT_TIMES when the game exits,
// one line each: nanoseconds on CLOCK_REALTIME, so that the script can set
// them against the moment it started the game. The first line names the
// renderer that SDL chose, which decides much of a frame's cost.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<long long>* times = nullptr;
char rendererName[64] = "unknown";

long long now() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct Writer {
    Writer() { times = new std::vector<long long>(); times->reserve(1 << 16); }
    ~Writer() {
        const char* path = std::getenv("PRESENT_TIMES");
        if (FILE* file = path ? std::fopen(path, "w") : nullptr) {
            std::fprintf(file, "renderer %s\n", rendererName);
            for (long long t : *times) std::fprintf(file, "%lld\n", t);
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
        if (SDL_GetRendererInfo(renderer, &info) == 0 && info.name)
            std::snprintf(rendererName, sizeof rendererName, "%s", info.name);
    }
    times->push_back(now());
}
