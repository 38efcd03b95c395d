// The map screen of a running game, drawn whole every frame, and the
// four-line message log.
#pragma once

#include <cstdint>

// Copies message into the log's next free line, or, with all four full,
// moves the lines up one and puts it last; a text longer than a line is
// cut. Then tells appendLogObserver.
void appendLog();
// drawMapScreen draws in every state, the others only in the dialogStates
// they serve (the log in Idle, the panels in every other state); none
// changes the world. drawLog draws at size 13 and sets 15 again.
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
