// The program's entry: start-up, one game after another (title, choice of a
// state, the main loop), and shut-down.
#include "archive/archive.h"
#include "game/computer.h"
#include "game/entry.h"
#include "game/frame.h"
#include "game/mainloop.h"
#include "game/resources.h"
#include "game/titlescreens.h"
#include "game/world.h"
#include "platform/platform.h"

const GameSession* runningGame = nullptr;

namespace {

// Nothing loaded here is checked: a picture or sound that fails holds -1,
// and drawing or playing -1 does nothing.
void loadResources(GameResources& resources) {
    resources.markerPictures = new int[markerPictureCount];
    resources.speedPictures = new int[speedPictureCount];
    resources.sounds = new int[soundCount];
    char16_t path[32];
    for (const GameFile& file : gameFiles) {
        int* handles = file.handles(resources);
        for (int i = 0; i < file.count; ++i) {
            wsprintfW(path, file.name, i);
            handles[i] = file.isSound ? loadSound(path, 3, -1) : loadPicture(path, 0);
        }
    }
    wsprintfW(resources.musicFiles[0], u"data\\n38.mp3");
    wsprintfW(resources.musicFiles[1], u"data\\n60.mp3");
}

// Plays one game from its title screen; false when the program is to end
// (quit on the title screen, or the window closed).
bool playOneGame(GameSession& session, GameResources& resources) {
    endMusic();
    newGame();
    session.year = startYear;
    session.month = 1;
    session.selectedProvince = 0;

    if (runTitleScreen(resources.mapPicture, resources.markerPictures, resources.buttonPicture,
                       resources.titlePicture, resources.sounds) != 0)
        return false;
    int chosen = runSelectionScreen(resources.mapPicture, resources.markerPictures, resources.sounds);
    if (chosen == -2) return false;
    session.player = chosen;

    dialogState = Idle;
    paused = true;
    // The opening alliances are made although the game is paused, so their
    // log lines stand before the first frame is drawn.
    for (int c = 0; c < countryCount; ++c) runComputerDiplomacy(c, session.player, session.year);

    return runMainLoop(session, resources) == MainLoopEnd::BackToTitle;
}

}  // namespace

int WinMain(void*, void*, char*, int) {
    setLogEnabled(0);
    setWindowCaption(u"七雄興亡記");
    ChangeWindowMode(1);
    setScreenMode(640, 480, 32, 60);
    if (startPlatform() == -1) return -1;
    setDrawTarget(-2);
    setColorKey(255, 255, 255);
    // The game's files are read out of data.dat first.
    setArchiveExtension(u"dat");
    setTextSize(15);

    GameResources resources;
    loadResources(resources);
    initProvinceMap();
    speedLevel = 0;

    GameSession session;
    runningGame = &session;
    while (playOneGame(session, resources)) {
    }
    runningGame = nullptr;

    delete[] resources.sounds;
    delete[] resources.speedPictures;
    delete[] resources.markerPictures;
    freeWorld();
    stopPlatform();
    return 0;
}
