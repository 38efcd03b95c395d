/*
 * Sets up and tears down the world for the game-rule tests. The headless platform is started once
 * and reused by later tests, with two silent sounds loaded into it. Each test then gets fresh
 * hooks, cleared input, the map, a new game and rested frame globals. The hooks record started
 * sounds and message boxes into the fixture's vectors until TearDown removes them. A closed window
 * makes TearDown stop the platform, so the next SetUp starts it again.
 */
#include "tests/game/world_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "game/commands.h"
#include "game/frame.h"
#include "game/input.h"
#include "game/resources.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// A short silent sound that the platform can load without any asset.
std::string writeSilentWave(const std::string& name) {
    // The process id in the name keeps test processes running at the same time from writing the
    // same file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("game_tests_" + std::to_string(getpid()) + "_" + name);
    const uint32_t samples = 64, dataBytes = samples * 2;
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // A standard PCM WAVE header for 64 mono 16-bit samples, 128 data bytes: the RIFF size counts
    // the 36 header bytes after it plus the data, then format 1, one channel, 22050 samples and
    // 44100 bytes a second, 2-byte blocks, 16 bits.
    const std::string wave = "RIFF" + u32(36 + dataBytes) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(22050) +
                             u32(44100) + u16(2) + u16(16) + "data" + u32(dataBytes) + std::string(dataBytes, '\0');
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(wave.data(), 1, wave.size(), file);
    std::fclose(file);
    return path.string();
}

std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const int noPictures[7] = {-1, -1, -1, -1, -1, -1, -1};

// Starting the platform takes a while, so the tests share one start until a
// test closes the window.
bool platformStarted = false;
int sharedSounds[2];

}  // namespace

// A high surrogate followed by a low one becomes one code point, e.g. D83D DE00 gives 0x1F600 and
// then F0 9F 98 80; other units take one to three bytes, as U+00E9 gives C3 A9. Reading text[1]
// after the last unit reads the terminator.
std::string utf8(const char16_t* text) {
    std::string out;
    for (; *text; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            out += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
        } else {
            out += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
                    char(0x80 | (c & 0x3F))};
        }
    }
    return out;
}

void WorldTest::SetUp() {
    if (!platformStarted) {
        headless::reset();
        ASSERT_EQ(startPlatform(), 0);
        // The platform keeps what it loaded, so the files can go at once.
        const std::string confirmFile = writeSilentWave("confirm.wav");
        const std::string warFile = writeSilentWave("war.wav");
        sharedSounds[confirmSound] = loadSound(wide(confirmFile).c_str(), 3, -1);
        sharedSounds[warSound] = loadSound(wide(warFile).c_str(), 3, -1);
        std::filesystem::remove(confirmFile);
        std::filesystem::remove(warFile);
        ASSERT_GE(sharedSounds[confirmSound], 0);
        ASSERT_GE(sharedSounds[warSound], 0);
        platformStarted = true;
    }
    // The fixture members are new for each test while the loaded sounds outlive them, so the
    // handles are copied every time.
    soundHandles[confirmSound] = sharedSounds[confirmSound];
    soundHandles[warSound] = sharedSounds[warSound];
    headless::setButtons(0);
    headless::setKey(keyEscape, false);
    headless::setKey(keySpace, false);
    headless::setCursor(0, 0);
    // Passing 1 clears any wheel count left from an earlier test.
    takeWheelCount(1);
    headless::setSoundHook([this](const std::string& file) {
        sounds.push_back(endsWith(file, "confirm.wav") ? "confirm" : endsWith(file, "war.wav") ? "war" : file);
    });
    headless::setMessageBoxHook([this](const std::string& text, const std::string& caption, unsigned flags) {
        boxes.push_back(caption + ": " + text);
        // Every yes/no question is declined unless a test installs its own hook.
        return (flags & MB_YESNO) ? IDNO : IDOK;
    });
    initProvinceMap();
    newGame();
    frameCount = 0;
    dialogState = Idle;
    paused = false;
    speedLevel = 0;
    mouseX = mouseY = 0;
}

void WorldTest::TearDown() {
    headless::setSoundHook(nullptr);
    headless::setMessageBoxHook(nullptr);
    // A nonzero answer means the window was closed; stopping and resetting here makes the next
    // SetUp start a new window.
    if (pumpMessages() != 0) {
        stopPlatform();
        headless::reset();
        platformStarted = false;
    }
}

void WorldTest::give(int c, std::initializer_list<int> provinceIndices) {
    for (int p : provinceIndices) provinces[p].owner = c;
    rebuildProvinceLists();
    recomputeAllWealth();
}

std::vector<std::string> WorldTest::log() {
    std::vector<std::string> lines;
    for (const auto& line : logLines) lines.push_back(utf8(line));
    return lines;
}

BattleDisplay WorldTest::display() const {
    return BattleDisplay{1, selectedProvince, -1, noPictures, -1, noPictures, -1, soundHandles};
}

void WorldTest::leftClick(int x, int y) {
    mouseX = x;
    mouseY = y;
    // Read again before each handler, so an owner or selection changed by an earlier handler
    // reaches the later ones.
    auto owner = [this] { return provinces[selectedProvince].owner; };
    handleActionMenuClick(player, owner(), soundHandles);
    handleConfirmClick(player, owner(), year, soundHandles);
    handleNegotiationClick(player, owner(), year, soundHandles);
    handleReportClick();
    handleProvinceClick(player, selectedProvince);
}
