// Choosing the renderer. Under Xvfb on Mesa's software rasteriser (llvmpipe),
// SDL's OpenGL renderer cost several times the CPU of its software renderer
// for the game's frames, and OpenGL on a graphics card costs the CPU next to
// nothing: OpenGL where a card draws it, the software renderer elsewhere.
#include "platform/sdl/renderer.h"

#include <unistd.h>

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

// GL_RENDERER of the current context; null when it can't be asked.
const char* currentGlRenderer() {
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned glRenderer = 0x1F01;
    const unsigned char* name = getString && SDL_GL_GetCurrentContext() ? getString(glRenderer) : nullptr;
    return reinterpret_cast<const char*>(name);
}

// Every graphics card's OpenGL on Linux draws through a device node: the
// kernel's DRM devices, or NVIDIA's own. Without one, OpenGL can only be
// Mesa's rasteriser, and loading it (LLVM with it) is most of a start.
bool hasGraphicsDevice() {
    return access("/dev/dri", F_OK) == 0 || access("/dev/nvidia0", F_OK) == 0;
}

// Asks OpenGL on a small hidden window of its own, which costs a context and
// no more: the renderer itself would compile its shaders first.
bool openGlDrawsOnCpu() {
    if (!hasGraphicsDevice()) return true;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!probe) return true;
    SDL_GLContext context = SDL_GL_CreateContext(probe);
    bool onCpu = true;
    if (context) {
        const char* name = currentGlRenderer();
        onCpu = !name || isSoftwareRasteriser(name);
        SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
    return onCpu;
}

}  // namespace

const char* openGlRendererName(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name || std::strncmp(info.name, "opengl", 6) != 0)
        return nullptr;
    // The renderer's context is the current one once it has been made.
    const char* name = currentGlRenderer();
    return name ? name : "";
}

SDL_Renderer* createFrameRenderer(SDL_Window* window) {
    // Default priority throughout: a variable of the same name in the
    // environment still decides.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_DEFAULT);
    SDL_Renderer* renderer = nullptr;
    if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) || !openGlDrawsOnCpu()) renderer = SDL_CreateRenderer(window, -1, 0);
    if (!renderer) {
        // The software renderer draws into the window's surface, and SDL
        // would show that surface through OpenGL again, at the cost above.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    return renderer;
}

}  // namespace sdl
