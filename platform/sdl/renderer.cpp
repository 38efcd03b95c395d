// Choosing the renderer: measured under Xvfb, SDL's software renderer costs
// a sixth of the CPU of its OpenGL renderer on Mesa's software rasterisers,
// and a graphics card's OpenGL costs the CPU next to nothing.
#include "platform/sdl/renderer.h"

#include <cstring>
#include <initializer_list>

namespace sdl {

namespace {

// Mesa's rasterisers that run on the CPU, by the names they give.
bool isSoftwareRasteriser(const char* name) {
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
        if (std::strstr(name, cpu)) return true;
    }
    return false;
}

}  // namespace

const char* openGlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return nullptr;
    // The renderer's context is the current one once it has been made.
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned glRenderer = 0x1F01;
    const unsigned char* name = getString && SDL_GL_GetCurrentContext() ? getString(glRenderer) : nullptr;
    return name ? reinterpret_cast<const char*>(name) : "";
}

SDL_Renderer* createFrameRenderer(SDL_Window* window) {
    // Default priority throughout: a variable of the same name in the
    // environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_DEFAULT);
    const bool driverNamed = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    if (renderer && !driverNamed) {
        const char* gl = openGlRendererName(renderer);
        if (gl && (!*gl || isSoftwareRasteriser(gl))) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
        }
    }
    if (!renderer) {
        // The software renderer draws into the window's surface, and SDL
        // would show that surface through OpenGL again, at the cost above.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

}  // namespace sdl
