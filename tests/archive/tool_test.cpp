// The archive tool's list and cat, which read an archive through the file
// table as the game does.

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/archive/fixtures.h"

namespace {

// The tool's standard output (or what the redirection leaves in it), and
// its exit code.
std::string runTool(const std::string& arguments, int* code, const std::string& redirection = "2>/dev/null") {
    std::string command = std::string(ARCHIVE_TOOL) + " " + arguments + " " + redirection;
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

}

TEST(ArchiveTool, SaysWhyAnArchiveIsNotRead) {
    TemporaryFolder folder;
    const std::vector<uint8_t> archive = writeArchive(sampleTree());
    folder.file("random.dat", bytesOf("no archive, only text"));
    folder.file("empty.dat", {});
    folder.file("cut.dat", std::vector<uint8_t>(archive.begin(), archive.begin() + 40));
    folder.file("shallow.dat", archive);
    folder.file("shallow/deep.dat", archive);
    folder.file("noextension", archive);
    struct Case {
        std::string archive;
        std::string reason;
    } cases[] = {
        {"random.dat", "no archive signature under either key"},
        {"empty.dat", "too short for an archive header"},
        {"cut.dat", "table block runs past the end of the file"},
        {"missing.dat", "the file cannot be opened"},
        {"shallow/deep.dat", "an archive of a folder above it serves its folder"},
        {"noextension", "its name has no extension"},
    };
    for (const Case& c : cases) {
        std::string path = (folder.path / c.archive).string();
        for (std::string command : {"list '" + path + "'", "cat '" + path + "' readme.txt"}) {
            int code = -1;
            EXPECT_EQ(runTool(command, &code, "2>&1 >/dev/null"), "archive-tool: not a readable archive: " + path + ": " + c.reason + "\n");
            EXPECT_EQ(code, 1) << command;
        }
    }
}

}  // namespace

