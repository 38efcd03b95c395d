// Pictures as textures, drawn into the frame.
#include "platform/devices/device_settings.h"
#include "platform/platform.h"
#include "platform/report.h"
#include "platform/sdl/state.h"

using sdl::state;

// Keeps pictures as textures in the shared state's picture table and draws them into the frame by
// handle. loadPicture decodes a file with the device's colour key, turns it into a texture in the
// first free slot and keeps its size. drawPicture checks the handle, then copies that texture at
// its own size through copyToFrame. A handle is a slot index, and -1 means failure.
int loadPicture(const char16_t* path, int) {
    sdl::State& s = state();
    if (!s.started || !path) return -1;
    int handle = 0;
    while (handle < sdl::maxPictures && s.pictures[handle].texture) ++handle;
    if (handle == sdl::maxPictures) return -1;
    SDL_Surface* surface = decodePicture(path, deviceSettings().colorKey);
    if (!surface) return -1;
    SDL_Texture* texture = SDL_CreateTextureFromSurface(s.renderer, surface);
    if (!texture) reportFileFailure("picture", path, std::string("could not be made a texture: ") + SDL_GetError());
    // When no texture was made, the slot keeps a null texture and stays free for the next load.
    s.pictures[handle] = {texture, surface->w, surface->h};
    SDL_FreeSurface(surface);
    return texture ? handle : -1;
}

int drawPicture(int x, int y, int handle, int transparent) {
    sdl::State& s = state();
    if (handle < 0 || handle >= sdl::maxPictures || !s.pictures[handle].texture) return -1;
    const sdl::Picture& picture = s.pictures[handle];
    // The key's pixels carry alpha 0: blending leaves them out, a copy
    // draws them as they are.
    return sdl::copyToFrame(picture.texture, {x, y, picture.width, picture.height},
                            transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
}
