// The game's executable, where it is composed: the game, the archive reader
// as the platform's file layer (every picture and sound comes out of
// data.dat, or the data folder), and the window's backend, chosen at link
// time. The game ignores its command line.
#include <iterator>

#include "archive/archive.h"
#include "game/entry.h"
#include "game/finddata.h"
#include "platform/platform.h"

int main() {
    // Without its pictures the game would show an empty black window: it
    // does not start, as when the platform fails to. The reader's own line
    // on an archive whose names it cannot serve would come without the
    // program's name, beside the game's line on that archive.
    setLogEnabled(0);
    char16_t programFolder[4096] = {};
    getProgramFolder(uint32_t(std::size(programFolder)), programFolder);
    if (findGameData(programFolder) != 0) return -1;
    setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
    // A signal that ended the game ends the process by it, its shut-down
    // done, so that whoever sent it sees it obeyed.
    return finishProgram(WinMain(nullptr, nullptr, nullptr, 0));
}
