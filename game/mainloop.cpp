#include "game/mainloop.h"

#include "game/commands.h"
#include "game/computer.h"
#include "game/entry.h"
#include "game/events.h"
#include "game/frame.h"
#include "game/growth.h"
#include "game/input.h"
#include "game/mapscreen.h"
#include "game/world.h"
#include "platform/platform.h"

int32_t mouseX = 0, mouseY = 0;
bool paused = false;
int32_t frameCount = 0;
int32_t speedLevel = 0;
int32_t dialogState = Idle;
int32_t lastFrameTick = 0;
int32_t musicTrack = 0;

namespace {

// The clock counts milliseconds in 31 bits and wraps to 0.
constexpr uint32_t clockMask = 0x7FFFFFFF;

int ownerOfSelected(const GameSession& session) {
    return provinces[session.selectedProvince].owner;
}

void handleLeftClick(GameSession& session, const GameResources& resources) {
    // The owner is read anew before each handler: one may have changed it.
    handleActionMenuClick(session.player, ownerOfSelected(session), resources.sounds);
    handleConfirmClick(session.player, ownerOfSelected(session), session.year, resources.sounds);
    handleNegotiationClick(session.player, ownerOfSelected(session), session.year, resources.sounds);
    handleReportClick();
    handleProvinceClick(session.player, session.selectedProvince);
}

bool playerGivesUp() {
    return MessageBoxW(nullptr, u"タイトル画面に戻りますか？", u"システム", MB_YESNO | MB_ICONQUESTION) ==
           IDYES;
}

void drawFrame(const GameSession& session, const GameResources& resources) {
    clearScreen();
    drawMapScreen(session.year, session.month, session.player, resources.mapPicture,
                  resources.markerPictures, resources.speedPictures, resources.pausePicture);
    drawLog();
    drawProvincePanel(session.selectedProvince);
    drawCountryPanel(session.player, ownerOfSelected(session));
    drawActionButtons(session.player, ownerOfSelected(session), resources.buttonPicture);
    drawConfirmButtons(resources.buttonPicture);
    drawBattleReport(resources.messagePicture);
    drawNegotiationWindow(resources.dialoguePicture, resources.buttonPicture);
    presentFrame();
}

// The three ends, in the order they are tested; the first that holds ends
// the game once the player has closed its report.
bool gameHasEnded(const GameSession& session) {
    const char16_t* text = nullptr;
    if (isEliminated(session.player)) {
        text = u"あなたの国は滅亡しました。";
    } else if (ownsAllProvinces(session.player)) {
        text = u"あなたは皇帝になりました。";
    } else if (session.year == endYear) {
        text = u"中国の統一はなりませんでした。";
    } else {
        return false;
    }
    showReport(text);
    return true;
}

void runComputerPlayers(GameSession& session, const GameResources& resources) {
    for (int c = 0; c < countryCount; ++c) runComputerDiplomacy(c, session.player, session.year);
    // No computer state goes to war in the first year of a game.
    if (session.year >= startYear) return;
    BattleDisplay display{session.month,           session.selectedProvince, resources.mapPicture,
                          resources.markerPictures, resources.messagePicture, resources.speedPictures,
                          resources.pausePicture,   resources.sounds};
    for (int c = 0; c < countryCount; ++c) runComputerWar(c, session.player, session.year, display);
}

}  // namespace

MainLoopEnd runMainLoop(GameSession& session, const GameResources& resources) {
    for (;;) {
        updateMusic(resources.musicFiles);
        if (!paused) runComputerPlayers(session, resources);

        if (isLeftButton(readMouse())) handleLeftClick(session, resources);
        if (isRightButton(readMouse())) togglePause(resources.sounds);
        if (isKeyDown(keySpace)) togglePause(resources.sounds);
        if (isMiddleButton(readMouse()) || isKeyDown(keyEscape)) {
            if (playerGivesUp()) return MainLoopEnd::BackToTitle;
        }
        changeSpeed();
        checkEliminations(session.year);

        drawFrame(session, resources);
        if (gameHasEnded(session)) return MainLoopEnd::BackToTitle;

        if (pumpMessages() != 0) return MainLoopEnd::WindowClosed;
        waitForNextFrame();
        frameCount += 1;
        advanceCalendar(session);
    }
}

void advanceCalendar(GameSession& session) {
    // The clock stands still while paused, but frameCount runs on, so a
    // month is counted from the last reset of frameCount.
    if (paused || frameCount % framesPerMonth[speedLevel] != 0) return;
    session.month += 1;
    if (session.month != 13) return;
    session.month = 1;
    session.year -= 1;
    growAllProvinces();
    recomputeAllWealth();
    growAllSoldiers();
    countDownAllTruces();
}

void waitForNextFrame() {
    // Measured modulo the clock's 31 bits, so a wrap between two frames
    // still gives the true elapsed time and the wait stays within 0-16 ms.
    uint32_t elapsed = (static_cast<uint32_t>(currentMilliseconds()) - static_cast<uint32_t>(lastFrameTick)) &
                       clockMask;
    if (elapsed < static_cast<uint32_t>(frameMilliseconds)) Sleep(frameMilliseconds - elapsed);
    lastFrameTick = currentMilliseconds();
}

void updateMusic(const char16_t (*musicFiles)[32]) {
    if (isMusicPlaying() == 0) {
        startMusicFile(musicFiles[musicTrack], 1);
        musicTrack += 1;
        setMusicVolume(musicVolume);
    }
    if (musicTrack == 2) musicTrack = 0;
}

bool ownsAllProvinces(int country) {
    return countries[country].provinceCount == provinceCount;
}

int readMouse() {
    readCursorPosition(&mouseX, &mouseY);
    return getMouseButtons();
}

bool isLeftButton(int buttons) {
    return (buttons & 1) != 0;
}

bool isRightButton(int buttons) {
    return (buttons & 2) != 0;
}

bool isMiddleButton(int buttons) {
    return (buttons & 4) != 0;
}
