// Starts the program's way, for start_check.sh:
//   start_probe start CAPTION [FILE...]
//     starts the platform (the SDL backend) under that caption, or exits with
//     255; prints "started" and, for each file, the handle of the picture
//     loaded, or for a music file (*.mp3) how many of three starts played it
//     to its end and how often the file was opened; then holds the window
//     until standard input ends.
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

bool isMusic(const char* path) {
    size_t length = std::strlen(path);
    return length > 4 && std::strcmp(path + length - 4, ".mp3") == 0;
}

// The plain table, counting its opens.
int opens = 0;
FileHandle countingOpen(const char16_t* path, int32_t cacheFlag, int32_t ignored, int32_t async) {
    ++opens;
    return plainFileAccessTable().open(path, cacheFlag, ignored, async);
}
void installCountingTable() {
    static FileAccessTable counting = plainFileAccessTable();
    counting.open = countingOpen;
    installFileAccessTable(counting);
}

// Starts a piece three times, each time waiting (at most 10 s) until it has
// played; the counts of played pieces and of opens of its file.
void playThreeTimes(const char16_t* path, int& played, int& opened) {
    played = 0;
    opens = 0;
    for (int round = 0; round < 3; ++round) {
        if (startMusicFile(path, 1) != 0) continue;
        for (int waited = 0; isMusicPlaying() && waited < 1000; ++waited) Sleep(10);
        if (!isMusicPlaying()) ++played;
    }
    opened = opens;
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
    setFileLayer(installCountingTable, nullptr);
    if (startPlatform() == -1) return 255;
    std::printf("started\n");
    for (int i = 3; i < argc; ++i) {
        std::u16string path = wide(argv[i]);
        if (isMusic(argv[i])) {
            int played = 0, opened = 0;
            playThreeTimes(path.c_str(), played, opened);
            std::printf("%s played %d opened %d\n", argv[i], played, opened);
        } else {
            std::printf("%s %d\n", argv[i], loadPicture(path.c_str(), 0));
        }
    }
    std::fflush(stdout);
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
    stopPlatform();
    return 0;
}
