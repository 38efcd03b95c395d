// Starts the program's way, for start_check.sh:
//   start_probe start CAPTION [PICTURE...]
//     starts the platform (the SDL backend) under that caption, or exits with
//     255; prints "started" and the handle of each picture loaded, then holds
//     the window until standard input ends.
// Errors go to standard error as the platform writes them.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

// ASCII only: the check names its captions and pictures in ASCII.
std::u16string wide(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out += char16_t(static_cast<unsigned char>(*p));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "start") != 0) {
        std::fprintf(stderr, "usage: start_probe start CAPTION [PICTURE...]\n");
        return 2;
    }
    setLogEnabled(0);
    std::u16string caption = wide(argv[2]);
    setWindowCaption(caption.c_str());
    ChangeWindowMode(1);
    setScreenMode(640, 480, 32, 60);
    if (startPlatform() == -1) return 255;
    std::printf("started\n");
    for (int i = 3; i < argc; ++i) {
        std::u16string path = wide(argv[i]);
        std::printf("%s %d\n", argv[i], loadPicture(path.c_str(), 0));
    }
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    stopPlatform();
    return 0;
}
