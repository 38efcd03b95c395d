// The game's executable. The game ignores its command line.
#include "game/mainloop.h"

int main() {
    return WinMain(nullptr, nullptr, nullptr, 0);
}
