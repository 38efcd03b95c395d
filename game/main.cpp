// The game's executable. The game ignores its command line.
#include "game/mainloop.h"
#include "platform/platform.h"

int main() {
    // Without its pictures the game would show an empty black window: it
    // does not start, as when the platform fails to.
    if (findProgramData(u"data", u"data.dat") != 0) return -1;
    return WinMain(nullptr, nullptr, nullptr, 0);
}
