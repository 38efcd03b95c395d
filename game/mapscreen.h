// The map screen of a running game, drawn whole every frame, and the
// four-line message log.
#pragma once

#include <cstdint>

void appendLog();
void drawMapScreen(int32_t year, int32_t month, int player, int mapPicture, const int* markerPictures,
                   const int* speedPictures, int pausePicture);
void drawLog();
void drawProvincePanel(int32_t selectedProvince);
void drawCountryPanel(int player, int owner);
void drawActionButtons(int player, int owner, int buttonPicture);
void drawConfirmButtons(int buttonPicture);
void drawBattleReport(int messagePicture);
void drawNegotiationWindow(int dialoguePicture, int buttonPicture);

// Told every text appendLog adds, as it was added. Null in the game; the
// replay runner sets it to report the log as it grows.
extern void (*appendLogObserver)(const char16_t* text);
