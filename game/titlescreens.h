// The title screen (start or quit) and the choice of a state, each a small
// loop of its own frames before a game.
#pragma once

int runTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture,
                   const int* sounds);
int runSelectionScreen(int mapPicture, const int* markerPictures, const int* sounds);
int titleButtonAt();
int provinceOwnerAt();
void drawTitleScreen(int mapPicture, const int* markerPictures, int buttonPicture, int titlePicture);
void drawSelectionScreen(int mapPicture, const int* markerPictures);
