// The renderer a window draws with, chosen for what the machine has. Needs
// SDL alone, so that the frame benchmark's reference program makes the same
// choice as the game.
#pragma once

#include <SDL2/SDL.h>

namespace sdl {

// The renderer for the window, with no wait for the screen at a present (the
// game paces its own frames): the default one (OpenGL on X11) where a
// graphics card draws, SDL's software renderer where OpenGL itself would be
// drawn by the CPU or is not there. Null when none can be made. A render
// driver named in the environment (SDL_RENDER_DRIVER) is taken as it is.
SDL_Renderer* createFrameRenderer(SDL_Window* window);

// The OpenGL renderer's name for the renderer's drawing (GL_RENDERER), or
// null for a renderer that is not OpenGL.
const char* openGlRendererName(SDL_Renderer* renderer);

}  // namespace sdl
