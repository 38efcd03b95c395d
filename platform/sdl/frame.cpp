// The frame: drawn straight into the window's own back buffer, and noted.
//
// The game clears and redraws the whole screen every frame, so a frame needs
// no picture of its own in between; drawing it off screen and copying it to
// the window cost more than the drawing itself. The window's back buffer
// holds nothing that can be trusted after a present, so each frame's copies
// are noted: they draw the last frame again when the window is exposed while
// the game stands still (its window inactive, or a message box just gone from
// over it), and they restore the back buffer for a caller that draws on after
// a present without clearing.
#include <algorithm>

#include "platform/platform.h"
#include "platform/sdl/state.h"

namespace sdl {

namespace {

struct DrawnCopy {
    SDL_Texture* texture = nullptr;
    SDL_Rect target{};
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
};

// A frame of the game has about forty copies; a frame with more than this
// is drawn whole but shown again only up to here.
constexpr int maxFrameCopies = 4096;

// Everything drawn since the last clear, onto black.
struct CopyList {
    DrawnCopy copies[maxFrameCopies];
    int count = 0;
};

struct FrameState {
    CopyList drawing;
    CopyList shown;
    // After a present, or a frame shown again, the back buffer holds
    // nothing known until it is cleared or drawn again.
    bool backBufferLost = true;
};
FrameState frame;

void drawCopies(SDL_Renderer* renderer, const CopyList& list) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < list.count; ++i) {
        const DrawnCopy& copy = list.copies[i];
        if (!copy.texture) continue;
        SDL_SetTextureBlendMode(copy.texture, copy.blend);
        SDL_RenderCopy(renderer, copy.texture, nullptr, &copy.target);
    }
}

void restoreBackBuffer(SDL_Renderer* renderer) {
    if (!frame.backBufferLost) return;
    drawCopies(renderer, frame.drawing);
    frame.backBufferLost = false;
}

void forgetIn(CopyList& list, SDL_Texture* texture) {
    for (int i = 0; i < list.count; ++i) {
        if (list.copies[i].texture == texture) list.copies[i].texture = nullptr;
    }
}

}  // namespace

int copyToFrame(SDL_Texture* texture, const SDL_Rect& target, SDL_BlendMode blend) {
    SDL_Renderer* renderer = state().renderer;
    if (!renderer) return -1;
    restoreBackBuffer(renderer);
    SDL_SetTextureBlendMode(texture, blend);
    if (SDL_RenderCopy(renderer, texture, nullptr, &target) != 0) return -1;
    CopyList& list = frame.drawing;
    if (list.count < maxFrameCopies) list.copies[list.count++] = {texture, target, blend};
    return 0;
}

void forgetTexture(SDL_Texture* texture) {
    forgetIn(frame.drawing, texture);
    forgetIn(frame.shown, texture);
}

void showLastFrame() {
    SDL_Renderer* renderer = state().renderer;
    if (!renderer) return;
    drawCopies(renderer, frame.shown);
    SDL_RenderPresent(renderer);
    frame.backBufferLost = true;
}

void resetFrame() {
    frame.drawing.count = 0;
    frame.shown.count = 0;
    frame.backBufferLost = true;
}

}  // namespace sdl

int clearScreen() {
    SDL_Renderer* renderer = sdl::state().renderer;
    if (!renderer) return -1;
    sdl::frame.drawing.count = 0;
    sdl::frame.backBufferLost = false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    return SDL_RenderClear(renderer) == 0 ? 0 : -1;
}

int presentFrame() {
    SDL_Renderer* renderer = sdl::state().renderer;
    if (!renderer) return -1;
    sdl::restoreBackBuffer(renderer);
    SDL_RenderPresent(renderer);
    sdl::CopyList& shown = sdl::frame.shown;
    const sdl::CopyList& drawing = sdl::frame.drawing;
    std::copy(drawing.copies, drawing.copies + drawing.count, shown.copies);
    shown.count = drawing.count;
    sdl::frame.backBufferLost = true;
    return 0;
}
