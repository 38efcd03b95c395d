// The title screen (start or quit) and the choice of a state, each a small
// loop of its own frames before a game.
#pragma once

// Each screen runs frames until a left press hits one of its targets and
// the button is then released, or the window is closed; confirmSound plays
// as it ends. runTitleScreen: 0 to start, 1 to quit or when the window was
// closed. runSelectionScreen: the owner of the province clicked, which is
// the player's state, or -2 when the window was closed.
int runTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture,
                   const int* sounds);
int runSelectionScreen(int mapPicture, const int* markerPictures, const int* sounds);
// The title's band under mouseY: 0 start, 1 quit, -1 neither.
int titleButtonAt();
// The owner of the province whose marker holds (mouseX, mouseY), or -1.
int provinceOwnerAt();
void drawTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture);
void drawSelectionScreen(int mapPicture, const int* markerPictures);
