#include "game/titlescreens.h"

#include "game/frame.h"
#include "game/input.h"
#include "game/resources.h"
#include "game/screenlayout.h"
#include "game/world.h"
#include "platform/platform.h"

namespace {

// The loop both screens share. A hit is taken on the press, but the screen
// keeps running its frames until the left button is released: otherwise
// the press that starts a game would also pick a state, and the press that
// picks a state would reach the map screen. Closing the window ends the
// screen at once, with closedResult.
template <typename HitTest, typename Draw>
int runScreen(HitTest hitTest, Draw draw, int closedResult, const int* sounds) {
    int result = -1;
    for (;;) {
        bool leftDown = isLeftButton(readMouse());
        if (result == -1 && leftDown) result = hitTest();
        if (result != -1 && !leftDown) break;
        if (pumpMessages() != 0) {
            result = closedResult;
            break;
        }
        clearScreen();
        draw();
        presentFrame();
        waitForNextFrame();
    }
    startSound(sounds[confirmSound], 1, 1);
    return result;
}

void drawMapWithMarkers(int mapPicture, const int* markerPictures) {
    drawPicture(0, 0, mapPicture, 0);
    for (int i = 0; i < provinceCount; ++i)
        drawPicture(provinces[i].x, provinces[i].y, markerPictures[provinces[i].owner], 1);
}

}  // namespace

int runTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture,
                   const int* sounds) {
    // A closed window counts as quitting.
    return runScreen(titleButtonAt,
                     [&] { drawTitleScreen(mapPicture, markerPictures, buttonPicture, titlePicture); }, 1,
                     sounds);
}

int runSelectionScreen(int mapPicture, const int* markerPictures, const int* sounds) {
    return runScreen(provinceOwnerAt, [&] { drawSelectionScreen(mapPicture, markerPictures); }, -2, sounds);
}

int titleButtonAt() {
    if (inBand(startBand, mouseY)) return 0;
    if (inBand(quitBand, mouseY)) return 1;
    return -1;
}

int provinceOwnerAt() {
    for (int i = 0; i < provinceCount; ++i) {
        if (onMarker(provinces[i], mouseX, mouseY)) return provinces[i].owner;
    }
    return -1;
}

void drawTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture) {
    drawMapWithMarkers(mapPicture, markerPictures);
    drawPicture(160, 80, titlePicture, 0);
    drawPicture(256, startBand.top, buttonPicture, 0);
    renderText(290, startBand.top, packColor(255, 255, 255), u"開　始");
    drawPicture(256, quitBand.top, buttonPicture, 0);
    renderText(290, quitBand.top, packColor(255, 255, 255), u"終　了");
}

void drawSelectionScreen(int mapPicture, const int* markerPictures) {
    drawMapWithMarkers(mapPicture, markerPictures);
    renderText(0, 400, packColor(255, 255, 255), u"国を選んでください。");
}
