// The headless backend: virtual clock, input, recorded frames, message-box
// answers, sound and music reports, and decoding through the file table.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/devices/media.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "tests/platform/media_files.h"
#include "tests/platform/temp_folder.h"

namespace {

// Each test starts from a fresh headless state in a fresh folder, where the
// game's files lie under data\.
class Headless : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        headless::reset();
    }
    void TearDown() override {
        headless::reset();
        TempFolderTest::TearDown();
    }
    // A 4x4 picture: a red frame one pixel wide around a white inside.
    void writePicture(const std::string& name) {
        std::filesystem::create_directories((root / name).parent_path());
        ASSERT_TRUE(writeFramedPicture(root / name, 4, 1)) << IMG_GetError();
    }
};

TEST_F(Headless, ClockAdvancesOnlyBySleepAndWrapsAt31Bits) {
    EXPECT_EQ(currentMilliseconds(), 0);
    Sleep(16);
    Sleep(4);
    EXPECT_EQ(currentMilliseconds(), 20);

    struct Case { uint32_t start, sleep; int32_t expected; } cases[] = {
        {0x7FFFFFFE, 1, 0x7FFFFFFF},
        {0x7FFFFFFF, 1, 0},
        {0x7FFFFFF0, 0x20, 0x10},
        {0xFFFFFFFF, 0, 0x7FFFFFFF},
        {0xFFFFFFFF, 1, 0},
    };
    for (const Case& c : cases) {
        headless::setClockMilliseconds(c.start);
        Sleep(c.sleep);
        EXPECT_EQ(currentMilliseconds(), c.expected) << std::hex << c.start << " + " << c.sleep;
    }
}

TEST_F(Headless, InputReportsWhatIsHeldNow) {
    headless::setCursor(320, 241);
    headless::setButtons(1 | 4);
    headless::setKey(keySpace, true);
    int x = -1, y = -1;
    readCursorPosition(&x, &y);
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 241);
    EXPECT_EQ(getMouseButtons(), 5);
    EXPECT_NE(isKeyDown(keySpace), 0);
    EXPECT_EQ(isKeyDown(keyEscape), 0);
    EXPECT_EQ(isKeyDown(-1), 0);
    EXPECT_EQ(isKeyDown(100000), 0);
    headless::setKey(keySpace, false);
    EXPECT_EQ(isKeyDown(keySpace), 0);

    headless::addWheel(2);
    headless::addWheel(-3);
    EXPECT_EQ(takeWheelCount(0), -1);  // read, kept
    EXPECT_EQ(takeWheelCount(1), -1);  // read, cleared
    EXPECT_EQ(takeWheelCount(1), 0);
}

TEST_F(Headless, QuickPressesAndInputHeldAcrossAClose) {
    // A click pressed and released before the frame read it counts as held
    // for every read of that frame, and is over at the next.
    headless::tapButtons(2);
    EXPECT_EQ(getMouseButtons(), 2);
    EXPECT_EQ(getMouseButtons(), 2);
    pumpMessages();
    EXPECT_EQ(getMouseButtons(), 0);
    // A press that a read has seen ends with its release.
    headless::setKey(keySpace, true);
    EXPECT_NE(isKeyDown(keySpace), 0);
    headless::setKey(keySpace, false);
    EXPECT_EQ(isKeyDown(keySpace), 0);

    // Held when a box or report closes: released for the game until it is
    // let go and pressed again; a tap that is over is gone.
    struct Case { const char* what; bool box; } cases[] = {{"message box", true}, {"report", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless::setButtons(4);
        headless::setKey(keyEscape, true);
        headless::tapKey(keySpace);
        if (c.box) MessageBoxW(nullptr, u"タイトル画面に戻りますか？", u"システム", MB_YESNO | MB_ICONQUESTION);
        else forgetHeldInput();
        pumpMessages();
        EXPECT_EQ(getMouseButtons(), 0);
        EXPECT_EQ(isKeyDown(keyEscape), 0);
        EXPECT_EQ(isKeyDown(keySpace), 0);
        headless::setButtons(0);
        headless::setKey(keyEscape, false);
        headless::setButtons(4);
        headless::setKey(keyEscape, true);
        EXPECT_EQ(getMouseButtons(), 4);
        EXPECT_NE(isKeyDown(keyEscape), 0);
        headless::setButtons(0);
        headless::setKey(keyEscape, false);
        pumpMessages();
    }
}

TEST_F(Headless, StartStopAndTheClosedWindow) {
    headless::failNextStart();
    EXPECT_EQ(startPlatform(), -1);
    ASSERT_EQ(startPlatform(), 0);

    std::vector<std::string> order;
    headless::setPumpHook([&] {
        order.push_back("hook");
        if (headless::pumpCount() == 1) headless::closeWindow();
    });
    EXPECT_EQ(pumpMessages(), 0);
    EXPECT_NE(pumpMessages(), 0);  // the hook closed it before the flag was read
    EXPECT_NE(pumpMessages(), 0);
    EXPECT_EQ(order.size(), 3u);
    EXPECT_EQ(headless::pumpCount(), 3);

    // A new start is a new window; stop and start work again and again.
    EXPECT_EQ(stopPlatform(), 0);
    headless::setPumpHook(nullptr);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(startPlatform(), 0);
        EXPECT_EQ(pumpMessages(), 0);
        EXPECT_EQ(stopPlatform(), 0);
    }
}

// The file layer a program names comes up with a start that succeeds and
// goes with the stop of a started platform, once each.
int fileLayerStarts = 0;
int fileLayerStops = 0;

TEST_F(Headless, FileLayerComesAndGoesWithThePlatform) {
    fileLayerStarts = fileLayerStops = 0;
    setFileLayer([] { ++fileLayerStarts; }, [] { ++fileLayerStops; });
    headless::failNextStart();
    EXPECT_EQ(startPlatform(), -1);
    EXPECT_EQ(stopPlatform(), 0);
    EXPECT_EQ(fileLayerStarts, 0);
    EXPECT_EQ(fileLayerStops, 0);
    ASSERT_EQ(startPlatform(), 0);
    ASSERT_EQ(startPlatform(), 0);  // already started
    EXPECT_EQ(fileLayerStarts, 1);
    EXPECT_EQ(fileLayerStops, 0);
    EXPECT_EQ(stopPlatform(), 0);
    EXPECT_EQ(stopPlatform(), 0);
    EXPECT_EQ(fileLayerStarts, 1);
    EXPECT_EQ(fileLayerStops, 1);
    // Without a layer the plain table serves.
    setFileLayer(nullptr, nullptr);
    ASSERT_EQ(startPlatform(), 0);
    EXPECT_EQ(installedFileAccessTable().open, plainFileAccessTable().open);
    EXPECT_EQ(stopPlatform(), 0);
    EXPECT_EQ(fileLayerStarts, 1);
}

TEST_F(Headless, FrameRecordsPicturesAndTextsAsPresented) {
    writePicture("data/Map.PNG");
    writeFile("data/broken.png", "\x89PNG\x01\x02\x03");
    ASSERT_EQ(startPlatform(), 0);
    setColorKey(255, 255, 255);
    int map = loadPicture(u"data\\map.png", 0);
    ASSERT_GE(map, 0);
    EXPECT_EQ(loadPicture(u"data\\broken.png", 0), -1);
    EXPECT_EQ(loadPicture(u"data\\missing.png", 0), -1);

    clearScreen();
    drawPicture(0, 0, map, 0);
    drawPicture(5, 6, map, 1);
    drawPicture(7, 8, -1, 1);
    setTextSize(13);
    renderText(10, 20, packColor(255, 255, 0), u"紀元前%d年%2d月", 356, 1);
    setTextSize(15);
    renderText(1, 2, packColor(255, 255, 255), u"%s%%", u"秦");
    EXPECT_TRUE(headless::lastFrame().empty()) << "nothing presented yet";
    presentFrame();

    const std::vector<headless::DrawCall>& frame = headless::lastFrame();
    ASSERT_EQ(frame.size(), 5u);
    EXPECT_EQ(frame[0].kind, headless::DrawCall::Picture);
    EXPECT_EQ(frame[0].file, "data\\map.png");
    EXPECT_FALSE(frame[0].keyed);
    EXPECT_EQ(frame[1].x, 5);
    EXPECT_EQ(frame[1].y, 6);
    EXPECT_TRUE(frame[1].keyed);
    EXPECT_EQ(frame[2].handle, -1);
    EXPECT_EQ(frame[2].file, "");
    EXPECT_EQ(frame[3].kind, headless::DrawCall::Text);
    EXPECT_EQ(frame[3].text, "紀元前356年 1月");
    EXPECT_EQ(frame[3].x, 10);
    EXPECT_EQ(frame[3].y, 20);
    EXPECT_EQ(frame[3].size, 13);
    EXPECT_EQ((std::vector<int>{frame[3].red, frame[3].green, frame[3].blue}), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(frame[4].text, "秦%");
    EXPECT_EQ(frame[4].size, 15);
    EXPECT_EQ(headless::presentCount(), 1);

    // The back buffer keeps its contents until cleared.
    renderText(0, 0, 0, u"x");
    presentFrame();
    EXPECT_EQ(headless::lastFrame().size(), 6u);
    clearScreen();
    presentFrame();
    EXPECT_TRUE(headless::lastFrame().empty());

    // Stopping releases every picture: the old handle draws nothing.
    stopPlatform();
    ASSERT_EQ(startPlatform(), 0);
    drawPicture(0, 0, map, 0);
    presentFrame();
    ASSERT_EQ(headless::lastFrame().size(), 1u);
    EXPECT_EQ(headless::lastFrame()[0].file, "");
}

// A picture larger than any screen of the game could need is refused by its
// header, before it is decoded; a file that is not PNG is no picture.
TEST_F(Headless, PicturesTooLargeOrNotPngAreRefused) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "data");
    auto writeSized = [&](const char* name, int width, int height) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(IMG_SavePNG(surface, (root / "data" / name).c_str()), 0);
        SDL_FreeSurface(surface);
    };
    writeSized("wide.png", 4096, 1);
    writeSized("tall.png", 1, 4096);
    writeSized("wider.png", 4097, 1);
    writeSized("taller.png", 1, 4097);
    // Only the header of a 20000x20000 picture: it is all that is read.
    writeFile("data/huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 29) +
                                   std::string(4, '\0'));
    SDL_Surface* bitmap = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(bitmap, nullptr);
    SDL_SaveBMP(bitmap, (root / "data" / "bitmap.png").c_str());
    SDL_FreeSurface(bitmap);
    // A whole picture cut short, as an interrupted copy leaves it.
    writePicture("data/cut.png");
    fs::resize_file(root / "data" / "cut.png", fs::file_size(root / "data" / "cut.png") - 20);

    ASSERT_EQ(startPlatform(), 0);
    struct Case { const char16_t* path; bool loads; const char* told; } cases[] = {
        {u"data\\wide.png", true, nullptr},
        {u"data\\tall.png", true, nullptr},
        {u"data\\wider.png", false, "picture data\\wider.png: 4097x1 pixels, larger than 4096x4096"},
        {u"data\\taller.png", false, "picture data\\taller.png: 1x4097 pixels, larger than 4096x4096"},
        {u"data\\huge.png", false, "picture data\\huge.png: 20000x20000 pixels, larger than 4096x4096"},
        {u"data\\bitmap.png", false, "picture data\\bitmap.png: not a PNG picture"},
        // libpng's words follow; they are all that libpng says.
        {u"data\\cut.png", false, "picture data\\cut.png: could not be decoded: "},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int handle = loadPicture(c.path, 0);
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(handle >= 0, c.loads) << utf8FromWide(c.path);
        if (!c.told) {
            EXPECT_EQ(told, "");
            continue;
        }
        std::string line = std::string(program_invocation_short_name) + ": " + c.told;
        if (line.back() == ' ') {
            EXPECT_EQ(told.compare(0, line.size(), line), 0) << told;
            EXPECT_GT(told.size(), line.size() + 1) << told;
            EXPECT_EQ(told.find('\n'), told.size() - 1) << told;
        } else {
            EXPECT_EQ(told, line + "\n");
        }
    }
}

// Every file that fails to load is told once on standard error, with the
// log off as the game runs it; music, which the game asks for again at every
// piece, too. A new start tells it anew.
TEST_F(Headless, FilesThatFailAreToldOncePerFile) {
    writeFile("data/broken.png", "\x89PNG\x01\x02\x03");
    writeFile("data/noise.mp3", "\x01\x02\x03\x04\x05\x06\x07\x08");
    writeFile("data/n60.mp3", "not mp3");
    setLogEnabled(0);
    ASSERT_EQ(startPlatform(), 0);
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(loadPicture(u"data\\missing.png", 0), -1);
        EXPECT_EQ(loadPicture(u"data\\broken.png", 0), -1);
        EXPECT_EQ(loadSound(u"data\\missing.mp3", 3, -1), -1);
        EXPECT_EQ(loadSound(u"data\\noise.mp3", 3, -1), -1);
        EXPECT_EQ(startMusicFile(u"data\\n38.mp3", 1), -1);
        EXPECT_EQ(startMusicFile(u"data\\n60.mp3", 1), -1);
    }
    stopPlatform();
    ASSERT_EQ(startPlatform(), 0);
    EXPECT_EQ(loadPicture(u"data\\missing.png", 0), -1);
    std::string told = testing::internal::GetCapturedStderr();
    setLogEnabled(1);

    // Only the program's own lines: the MP3 decoder and libpng say nothing
    // of their own.
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = told.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = told.substr(start, end - start);
        std::string prefix = std::string(program_invocation_short_name) + ": ";
        ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        // The decoders' own words follow the colon after the reason.
        line = line.substr(prefix.size());
        lines.push_back(line.substr(0, line.find(": ", line.find(": ") + 2)));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "picture data\\missing.png: not found",
                         "picture data\\broken.png: not a PNG picture",
                         "sound data\\missing.mp3: not found",
                         "sound data\\noise.mp3: could not be decoded",
                         "music data\\n38.mp3: not found",
                         "music data\\n60.mp3: could not be decoded",
                         "picture data\\missing.png: not found",
                     }));
}

TEST_F(Headless, ColorKeyIsTakenAtDecodeAndLeavesTheColour) {
    writePicture("data/pic.png");
    struct Case { ColorKey key; uint32_t frame, inside; } cases[] = {
        {ColorKey{}, 0xFFFF0000, 0xFFFFFFFF},
        {ColorKey{true, 255, 255, 255}, 0xFFFF0000, 0x00FFFFFF},
        {ColorKey{true, 255, 0, 0}, 0x00FF0000, 0xFFFFFFFF},
    };
    ASSERT_EQ(startPlatform(), 0);
    for (const Case& c : cases) {
        SDL_Surface* picture = decodePicture(u"data\\pic.png", c.key);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(picture->format->format, SDL_PIXELFORMAT_ARGB8888);
        auto pixel = [&](int x, int y) {
            return static_cast<const uint32_t*>(picture->pixels)[y * picture->pitch / 4 + x];
        };
        EXPECT_EQ(pixel(0, 0), c.frame);
        EXPECT_EQ(pixel(3, 2), c.frame);
        EXPECT_EQ(pixel(1, 1), c.inside);
        EXPECT_EQ(pixel(2, 2), c.inside);
        SDL_FreeSurface(picture);
    }
}

TEST_F(Headless, MessageBoxAnswers) {
    struct Case { unsigned flags; int expected; } defaults[] = {
        {MB_YESNO | MB_ICONQUESTION, IDNO},
        {MB_YESNO, IDNO},
        {MB_OK, IDOK},
    };
    for (const Case& c : defaults) {
        EXPECT_EQ(MessageBoxW(nullptr, u"タイトル画面に戻りますか？", u"システム", c.flags), c.expected);
    }

    std::string seenText, seenCaption;
    unsigned seenFlags = 0;
    headless::setMessageBoxHook([&](const std::string& text, const std::string& caption, unsigned flags) {
        seenText = text;
        seenCaption = caption;
        seenFlags = flags;
        return IDYES;
    });
    EXPECT_EQ(MessageBoxW(nullptr, u"タイトル画面に戻りますか？", u"システム", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seenText, "タイトル画面に戻りますか？");
    EXPECT_EQ(seenCaption, "システム");
    EXPECT_EQ(seenFlags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(Headless, SoundsAreDecodedAndReportedByName) {
    writeFile("data/Sei.wav", silentWav(1600));
    writeFile("data/noise.mp3", "\x01\x02\x03\x04\x05\x06\x07\x08");
    ASSERT_EQ(startPlatform(), 0);
    std::vector<std::string> started;
    headless::setSoundHook([&](const std::string& file) { started.push_back(file); });

    int sound = loadSound(u"data\\sei.wav", 3, -1);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(loadSound(u"data\\noise.mp3", 3, -1), -1);
    EXPECT_EQ(loadSound(u"data\\missing.mp3", 3, -1), -1);

    startSound(sound, 1, 1);
    startSound(sound, 1, 1);
    startSound(-1, 1, 1);
    EXPECT_EQ(started, (std::vector<std::string>{"data\\sei.wav", "data\\sei.wav"}));
}

// Counts the opens that reach the plain files, to see what the loaders read.
int plainOpens = 0;
FileHandle countingOpen(const char16_t* path, int32_t cacheFlag, int32_t ignored, int32_t async) {
    ++plainOpens;
    return plainFileAccessTable().open(path, cacheFlag, ignored, async);
}

// Each music file is read and decoded once while the platform runs, however
// often the game starts it: a piece that plays is started again from what
// was decoded, and one that fails is not read again (each failure is told
// once, by FilesThatFailAreToldOncePerFile). The MP3 decoder says nothing of
// a piece cut short, whose header counts frames the file no longer holds.
TEST_F(Headless, EachMusicFileIsReadOnce) {
    namespace fs = std::filesystem;
    fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "n38.mp3";
    if (!fs::exists(source)) GTEST_SKIP() << "no MP3 under data/ yet: " << source;
    fs::create_directories(root / "data");
    fs::copy_file(source, root / "data" / "whole.mp3");
    fs::copy_file(source, root / "data" / "short.mp3");
    fs::resize_file(root / "data" / "short.mp3", 3000);
    writeFile("data/broken.mp3", "not mp3");
    ASSERT_EQ(startPlatform(), 0);
    FileAccessTable counting = plainFileAccessTable();
    counting.open = countingOpen;
    installFileAccessTable(counting);
    std::vector<std::string> started;
    headless::setMusicHook([&](const std::string& file) { started.push_back(file); });

    plainOpens = 0;
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 5; ++frame) {
        for (const char16_t* piece : {u"data\\whole.mp3", u"data\\short.mp3"}) {
            EXPECT_EQ(startMusicFile(piece, 1), 0);
            headless::finishMusic();
        }
        EXPECT_EQ(startMusicFile(u"data\\missing.mp3", 1), -1);
        EXPECT_EQ(startMusicFile(u"data\\broken.mp3", 1), -1);
        EXPECT_EQ(isMusicPlaying(), 0);
    }
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(started.size(), 10u);
    EXPECT_EQ(plainOpens, 4) << "each file is looked for once, through the installed table";
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << told;
    installFileAccessTable(plainFileAccessTable());
}

// Real MP3s come with the game's data; until they exist this test skips.
TEST_F(Headless, MusicPlaysForItsLengthOnTheVirtualClock) {
    namespace fs = std::filesystem;
    fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "n38.mp3";
    if (!fs::exists(source)) GTEST_SKIP() << "no MP3 under data/ yet: " << source;
    fs::create_directories(root / "data");
    fs::copy_file(source, root / "data" / "n38.mp3");
    ASSERT_EQ(startPlatform(), 0);
    std::vector<std::string> started;
    headless::setMusicHook([&](const std::string& file) { started.push_back(file); });

    EXPECT_GE(loadSound(u"data\\n38.mp3", 3, -1), 0);
    ASSERT_EQ(startMusicFile(u"data\\n38.mp3", 1), 0);
    EXPECT_EQ(started, std::vector<std::string>{"data\\n38.mp3"});
    setMusicVolume(20);
    EXPECT_EQ(headless::musicVolume(), 20);
    int32_t begin = currentMilliseconds();
    int frames = 0;
    while (isMusicPlaying() && frames < 10'000'000) {
        Sleep(16);
        ++frames;
    }
    EXPECT_EQ(isMusicPlaying(), 0);
    EXPECT_GT(currentMilliseconds() - begin, 1000) << "a piece lasts more than a second";

    ASSERT_EQ(startMusicFile(u"data\\n38.mp3", 1), 0);
    EXPECT_NE(isMusicPlaying(), 0);
    headless::finishMusic();
    EXPECT_EQ(isMusicPlaying(), 0);
    ASSERT_EQ(startMusicFile(u"data\\n38.mp3", 1), 0);
    endMusic();
    EXPECT_EQ(isMusicPlaying(), 0);
}

}  // namespace
