// The game's executable, where it is composed: the game, the archive reader
// as the platform's file layer (every picture and sound comes out of
// data.dat, or the data folder), and the window's backend, chosen at link
// time. The game ignores its command line.
#include "archive/archive.h"
#include "game/entry.h"
#include "platform/platform.h"

int main() {
    // Without its pictures the game would show an empty black window: it
    // does not start, as when the platform fails to.
    if (findProgramData(u"data", u"data.dat") != 0) return -1;
    setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
    // A signal that ended the game ends the process by it, its shut-down
    // done, so that whoever sent it sees it obeyed.
    return finishProgram(WinMain(nullptr, nullptr, nullptr, 0));
}
