// Tells from a screenshot of the game's 640x480 client area which screen it
// shows, by the pixels that only that screen has, compared with the game's
// own pictures:
//   screen_check title SHOT DATA            the title picture over the map
//   screen_check selection SHOT DATA        the map, no title, markers
//   screen_check map SHOT DATA PLAYER       the map screen of a new game
//   screen_check report SHOT DATA           a battle's report over the map
//   screen_check running SHOT DATA          the map screen, not paused
// Exit code 0 when the screen is the one asked for; otherwise 1, with what
// differs on standard output.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <string>
#include <utility>

#include "game/world.h"

namespace {

constexpr int screenWidth = 640, screenHeight = 480;
// The bottom band below the map's panels, where the log and panels write.
constexpr int bandTop = 400;
constexpr int markerSize = 32;

struct Image {
    SDL_Surface* surface = nullptr;
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    Image(Image&& other) noexcept : surface(other.surface) { other.surface = nullptr; }
    Image& operator=(Image&& other) noexcept {
        std::swap(surface, other.surface);
        return *this;
    }
    ~Image() { SDL_FreeSurface(surface); }
    int width() const { return surface ? surface->w : 0; }
    int height() const { return surface ? surface->h : 0; }
    uint32_t rgb(int x, int y) const {
        auto row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
    }
};

Image load(const std::string& path) {
    Image image;
    if (SDL_Surface* loaded = IMG_Load(path.c_str())) {
        image.surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(loaded);
    }
    if (!image.surface) std::printf("can't read %s\n", path.c_str());
    return image;
}

constexpr uint32_t white = 0xFFFFFF;

int failures = 0;

void fail(const std::string& what) {
    std::printf("%s\n", what.c_str());
    ++failures;
}

// The share of a picture's pixels that stand on the screen at (x, y);
// keyed pictures leave their white pixels out.
double pictureShown(const Image& shot, const Image& picture, int x, int y, bool keyed) {
    int compared = 0, same = 0;
    for (int j = 0; j < picture.height(); ++j) {
        for (int i = 0; i < picture.width(); ++i) {
            uint32_t expected = picture.rgb(i, j);
            if (keyed && expected == white) continue;
            if (x + i >= screenWidth || y + j >= screenHeight) continue;
            ++compared;
            same += shot.rgb(x + i, y + j) == expected;
        }
    }
    return compared ? double(same) / compared : 0.0;
}

void expectPicture(const Image& shot, const Image& picture, int x, int y, bool keyed, const std::string& what,
                   double least = 0.99) {
    double shown = pictureShown(shot, picture, x, y, keyed);
    if (shown < least) fail(what + ": " + std::to_string(int(shown * 100)) + "% of its pixels on screen");
}

bool inMarker(int x, int y) {
    for (int p = 0; p < provinceCount; ++p) {
        if (provinces[p].x <= x && x < provinces[p].x + markerSize && provinces[p].y <= y &&
            y < provinces[p].y + markerSize)
            return true;
    }
    return false;
}

// The map shows wherever nothing else is drawn: above the bottom band, below
// the top line's texts and pictures, outside the markers and other areas
// the caller leaves out.
void expectMap(const Image& shot, const Image& map, int skipX, int skipY, int skipWidth, int skipHeight) {
    int compared = 0, same = 0;
    for (int y = 0; y < bandTop; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            if (inMarker(x, y)) continue;
            if (skipX <= x && x < skipX + skipWidth && skipY <= y && y < skipY + skipHeight) continue;
            ++compared;
            same += shot.rgb(x, y) == map.rgb(x, y);
        }
    }
    if (same < compared * 0.99) fail("the map: " + std::to_string(100 * same / compared) + "% of its pixels on screen");
}

// Every province shows its owner's marker; the player's (-1: none chosen
// yet) are named as such.
void expectMarkers(const Image& shot, const std::string& data, int player) {
    Image markers[countryCount];
    for (int c = 0; c < countryCount; ++c) markers[c] = load(data + "/marker" + std::to_string(c) + ".png");
    for (int p = 0; p < provinceCount; ++p) {
        const Province& province = provinces[p];
        const std::string whose = province.owner == player ? "the chosen state's marker" : "the marker of state " + std::to_string(province.owner);
        expectPicture(shot, markers[province.owner], province.x, province.y, true,
                      whose + " on province " + std::to_string(p));
    }
}

// Pixels of one colour that the map does not have there.
int pixelsOnTop(const Image& shot, const Image& map, uint32_t colour, int top, int bottom) {
    int lit = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < screenWidth; ++x) lit += shot.rgb(x, y) == colour && map.rgb(x, y) != colour;
    }
    return lit;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: screen_check title|selection|map|report|running SHOT DATA [PLAYER]\n");
        return 2;
    }
    const std::string screen = argv[1], data = argv[3];
    // Owners and marker positions of a new game, from the game's own table.
    initProvinceMap();
    newGame();

    Image shot = load(argv[2]);
    Image map = load(data + "/map.png");
    if (shot.width() != screenWidth || shot.height() != screenHeight) {
        std::printf("the screenshot is %dx%d, not 640x480\n", shot.width(), shot.height());
        return 1;
    }
    if (!map.surface) return 1;

    if (screen == "title") {
        Image title = load(data + "/title.png");
        expectPicture(shot, title, 160, 80, false, "the title picture");
        // The two buttons, each under its white text.
        Image button = load(data + "/botan.png");
        expectPicture(shot, button, 256, 180, false, "the start button", 0.5);
        expectPicture(shot, button, 256, 200, false, "the quit button", 0.5);
    } else if (screen == "selection") {
        expectMap(shot, map, 0, 0, 0, 0);
        expectMarkers(shot, data, -1);
        if (pixelsOnTop(shot, map, white, bandTop, bandTop + 20) < 50) fail("no white text at the bottom");
    } else if (screen == "map" && argc == 5) {
        const int player = std::stoi(argv[4]);
        // The date and the player's state in black on the top line, then the
        // speed and pause pictures below it.
        expectMap(shot, map, 0, 0, screenWidth, 40);
        expectMarkers(shot, data, player);
        // Every game starts paused at speed 0; the pause picture lies over
        // the left of the speed picture.
        expectPicture(shot, load(data + "/pause.png"), 0, 20, false, "the pause picture");
        expectPicture(shot, load(data + "/count0.png"), 20, 20, false, "the speed picture", 0.5);
        if (pixelsOnTop(shot, map, 0x000000, 0, 16) < 30) fail("no black date and state on the top line");
        // The opening alliances stand in the log, white, from its first line.
        if (pixelsOnTop(shot, map, white, bandTop, bandTop + 20) < 50) fail("no white log line at the bottom");
    } else if (screen == "running") {
        if (pictureShown(shot, load(data + "/pause.png"), 0, 20, false) > 0.5) fail("the game is paused");
    } else if (screen == "report") {
        // Its texts stand over the picture.
        expectPicture(shot, load(data + "/message.png"), 200, 100, false, "the report's picture", 0.5);
    } else {
        std::fprintf(stderr, "screen_check: unknown screen %s\n", screen.c_str());
        return 2;
    }
    return failures ? 1 : 0;
}
