// A real window through the SDL backend: a keyed and an opaque copy of a
// picture, a line of Japanese text, a sound and a music file that is missing,
// until the window is closed. Exit code 0 after a close, 1 when the platform
// does not start (no display, or another copy runs).
//
// It reports the input it reads, one line per change, for the driving script:
// "buttons B at X Y", "wheel N", "space 0|1", and when Escape or the middle
// button is held, it asks the game's question in a message box, "answer A".
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/platform.h"
#include "tests/platform/media_files.h"
#include "tests/platform/window/layout.h"

namespace fs = std::filesystem;
using namespace windowcheck;

int main() {
    char pattern[] = "/tmp/window-check-XXXXXX";
    if (!mkdtemp(pattern)) return 2;
    const fs::path folder = pattern;
    fs::create_directory(folder / "data");
    if (!writeFramedPicture(folder / "data" / "check.png", pictureSize, frameWidth)) return 2;
    std::ofstream(folder / "data" / "sound.wav", std::ios::binary) << silentWav(1600);
    fs::current_path(folder);

    setLogEnabled(0);
    setWindowCaption(wideCaption);
    ChangeWindowMode(1);
    setScreenMode(640, 480, 32, 60);
    int result = 0;
    if (startPlatform() == -1) {
        std::fprintf(stderr, "window_check: the platform did not start\n");
        result = 1;
    } else {
        // For box_failure.sh: the windows made from now on, the message
        // boxes', ask for a visual that no X server has, and can't be made.
        if (std::getenv("WINDOW_CHECK_NO_BOXES")) setenv("SDL_VIDEO_X11_WINDOW_VISUALID", "0x7FFFFFFF", 1);
        setDrawTarget(-2);
        setColorKey(255, 255, 255);
        setTextSize(15);
        int picture = loadPicture(u"data\\check.png", 0);
        int sound = loadSound(u"data\\sound.wav", 3, -1);
        if (picture < 0 || sound < 0) {
            std::fprintf(stderr, "window_check: picture %d, sound %d failed to load\n", picture, sound);
            result = 2;
        }
        startSound(sound, 1, 1);
        const uint32_t white = packColor(255, 255, 255);
        int buttons = 0, space = 0;
        while (result == 0) {
            int nowButtons = getMouseButtons();
            if (nowButtons != buttons) {
                int x = 0, y = 0;
                readCursorPosition(&x, &y);
                std::printf("buttons %d at %d %d\n", nowButtons, x, y);
                buttons = nowButtons;
            }
            if (int notches = takeWheelCount(1)) std::printf("wheel %d\n", notches);
            if (isKeyDown(keySpace) != space) {
                space = isKeyDown(keySpace);
                std::printf("space %d\n", space);
            }
            // As the game asks: in every frame in which either is held.
            if (isKeyDown(keyEscape) || (nowButtons & 4)) {
                std::fflush(stdout);
                int answer = MessageBoxW(nullptr, u"タイトル画面に戻りますか？", u"システム", MB_YESNO | MB_ICONQUESTION);
                std::printf("answer %d\n", answer);
            }
            std::fflush(stdout);
            // The music file is missing: retried every frame, read once.
            if (!isMusicPlaying()) startMusicFile(u"data\\n38.mp3", 1);
            setMusicVolume(20);
            clearScreen();
            drawPicture(keyedX, keyedY, picture, 1);
            drawPicture(opaqueX, opaqueY, picture, 0);
            setTextSize(15);
            renderText(textX, textY, white, u"七雄興亡記　紀元前%d年%2d月", 356, 1);
            setTextSize(13);
            renderText(textX, textY + 30, packColor(255, 255, 0), u"紀元前%d年 %sが%sから%sを得ました。", 300, u"秦",
                       u"趙", u"邯鄲");
            presentFrame();
            if (pumpMessages() != 0) break;
            Sleep(16);
        }
        stopPlatform();
    }
    fs::current_path("/");
    fs::remove_all(folder);
    return finishProgram(result);
}
