// The map screen's commands: the player's clicks, the pause and the speed.
// sounds holds confirmSound and warSound.
#pragma once

#include <cstdint>

void handleActionMenuClick(int player, int owner, const int* sounds);
void handleConfirmClick(int player, int owner, int32_t year, const int* sounds);
void startPlayerBattle(int player, int owner);
void handleNegotiationClick(int player, int owner, int32_t year, const int* sounds);
void handleReportClick();
void handleProvinceClick(int player, int32_t& selectedProvince);
void togglePause(const int* sounds);
void changeSpeed();
