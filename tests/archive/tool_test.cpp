// The archive tool's list and cat, which read an archive through the file
// table as the game does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/archive/drive_folder.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/plain_calls.h"

namespace {

// The tool's standard output (and its errors, when asked), and its exit code.
std::string runTool(const std::string& arguments, int* code, bool withErrors = false) {
    std::string command = std::string(ARCHIVE_TOOL) + " " + arguments + (withErrors ? " 2>&1" : " 2>/dev/null");
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    *code = WEXITSTATUS(pclose(pipe));
    return output;
}

TEST(ArchiveTool, ListsAndPrintsThroughTheFileTable) {
    TemporaryFolder folder;
    std::string kana;
    ASSERT_TRUE(toCodePage(u"ソ表", 932, &kana));
    folder.file("game/data.dat", writeArchive(folderSource("", {
        fileSource("map.png", bytesOf("the map")),
        folderSource(kana, {fileSource("log.txt", bytesOf("紀元前356年")), fileSource("empty", {})}),
        fileSource("z", bytesOf("last")),
        fileSource("zeros", std::vector<uint8_t>(100, 0)),
    })));
    // A plain folder of the archive's name is not what the tool reads.
    folder.file("game/data/plain.png", bytesOf("plain"));
    const std::string archive = "'" + (folder.path / "game/data.dat").string() + "'";

    int code = -1;
    EXPECT_EQ(runTool("list " + archive, &code),
              "      size      packed  attributes  name\n"
              "         7           -  0x00000020  map.png\n"
              "         -           -         dir  ソ表/\n"
              "        15           -  0x00000020  ソ表/log.txt\n"
              "         0           -  0x00000020  ソ表/empty\n"
              "         4           -  0x00000020  z\n"
              "       100          14  0x00000020  zeros\n");
    EXPECT_EQ(code, 0);

    struct Case {
        std::string path;
        std::string output;
        int code;
    } cases[] = {
        {"MAP.PNG", "the map", 0},
        {"'ソ表/log.txt'", "紀元前356年", 0},
        {"'ソ表\\empty'", "", 0},
        {"plain.png", "", 1},
        {"ソ表", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runTool("cat " + archive + " " + c.path, &code), c.output) << c.path;
        EXPECT_EQ(code, c.code) << c.path;
    }

    folder.file("game/other.dat", bytesOf("no archive"));
    runTool("list '" + (folder.path / "game/other.dat").string() + "'", &code);
    EXPECT_EQ(code, 1);
}

// The tool packs the longest paths that a path through the file layer
// reaches, and refuses one more, naming the path, its length and the limit.
// The least of a full path an archive can take is the drive (Z:.dat, served
// here from the test's folder): Z:\PATH holds 252 UTF-16 units of PATH,
// which must fit 511 bytes in the archive's code page. Each row is a path at
// the limit, packed and read back through the file table, and its longer
// twin.
TEST_F(DriveFolderTest, ThePathsTheToolPacksAreThoseAPathReaches) {
    auto repeat = [](const std::u16string& text, int count) {
        std::u16string result;
        for (int i = 0; i < count; ++i) result += text;
        return result;
    };
    // Components stay under the 255 bytes a Linux name holds.
    const std::u16string folder49 = u"d" + repeat(u"x", 48) + u"\\";
    const std::u16string kanji80 = repeat(u"表", 80) + u"\\";
    const std::string unitsLimit = "253 UTF-16 units, longer than any path through the file layer reaches (252)";
    struct Case {
        const char* what;
        uint32_t codePage;
        std::u16string longest, longer;
        std::string limit;
    } cases[] = {
        {"a name in the root", 932, repeat(u"n", 252), repeat(u"n", 253), unitsLimit},
        {"four folders deep", 932, repeat(folder49, 4) + repeat(u"f", 52), repeat(folder49, 4) + repeat(u"f", 53),
         unitsLimit},
        {"two-byte characters", 932, repeat(kanji80, 3) + repeat(u"表", 9), repeat(kanji80, 3) + repeat(u"表", 10),
         unitsLimit},
        {"three-byte characters", 65001, repeat(kanji80, 2) + repeat(u"表", 9) + u"ab",
         repeat(kanji80, 2) + repeat(u"表", 9) + u"abc",
         "512 bytes in code page 65001, longer than any path through the file layer reaches (511)"},
    };
    for (const Case& c : cases) {
        for (bool longest : {true, false}) {
            resetArchiveModule();
            std::filesystem::remove_all(folder.path / "in");
            const std::u16string& path = longest ? c.longest : c.longer;
            std::u16string slashed = path;
            std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
            std::string utf8;
            ASSERT_TRUE(toCodePage(slashed, 65001, &utf8));
            writePlain("in/" + utf8, c.what);
            int code = -1;
            std::string output = runTool("pack in root.dat --codepage " + std::to_string(c.codePage), &code, true);
            if (!longest) {
                EXPECT_EQ(code, 1) << c.what;
                EXPECT_EQ(output, "archive-tool: path of " + c.limit + ": in/" + utf8 + "\n") << c.what;
                continue;
            }
            ASSERT_EQ(code, 0) << c.what << ": " << output;
            plainCalls.openedAs = u"Z:.dat";
            plainCalls.openedFrom = (folder.path / "root.dat").u16string();
            setArchiveExtension(u"dat");
            EXPECT_EQ(readThroughTable(u"Z:\\" + path), c.what) << c.what;
            plainCalls.openedAs.clear();
        }
    }
    resetArchiveModule();
}

}  // namespace
