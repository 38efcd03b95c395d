// The archive tool: its list and cat, which read an archive through the file
// table as the game does, and its pack: the paths it takes, and an archive
// that is replaced whole or not at all.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "tests/archive/drive_folder.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/plain_calls.h"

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

extern "C" char** environ;

// A shell command started with the tool's path for TOOL; its process id.
// The command execs the tool last, so that signals reach the tool itself.
pid_t startShell(const std::string& command) {
    std::string script = "export TOOL='" + std::string(ARCHIVE_TOOL) + "'; " + command;
    char* arguments[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr};
    pid_t child = -1;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, arguments, environ) != 0) return -1;
    return child;
}

int waitFor(pid_t child) {
    int status = -1;
    waitpid(child, &status, 0);
    return status;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary files a pack leaves in a folder.
std::vector<std::string> partialFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".partial") found.push_back(entry.path().filename().string());
    }
    return found;
}

// Text of `size` bytes that packs, different for each seed.
std::vector<uint8_t> textOf(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += "year " + std::to_string(random() % 9000) + ", seed " + std::to_string(seed) + "\n";
    text.resize(size);
    return bytesOf(text);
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
            std::string output = runTool("pack in root.dat --codepage " + std::to_string(c.codePage), &code, "2>&1");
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

// Packs of two trees to one archive at once, again and again: both
// succeed, each through a temporary file of its own, and the archive is the
// whole of one tree or the other, never a mix or a part.
TEST(ArchiveTool, TwoPacksToOneArchiveLeaveOneWholeArchive) {
    TemporaryFolder folder;
    const char* names[] = {"a.txt", "b.txt", "sub/c.txt"};
    for (unsigned tree = 0; tree < 2; ++tree) {
        for (unsigned i = 0; i < std::size(names); ++i) {
            folder.file("tree" + std::to_string(tree) + "/" + names[i], textOf(size_t(2 << 20) >> i, tree * 10 + i));
        }
    }
    const std::string archive = (folder.path / "data.dat").string();
    for (int round = 0; round < 6; ++round) {
        pid_t packs[2];
        for (int tree = 0; tree < 2; ++tree) {
            packs[tree] = startShell("exec \"$TOOL\" pack '" + (folder.path / ("tree" + std::to_string(tree))).string() +
                                     "' '" + archive + "'");
        }
        for (pid_t pack : packs) {
            int status = waitFor(pack);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        EXPECT_EQ(partialFiles(folder.path), std::vector<std::string>{}) << "round " << round;
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveFile(&reader, std::filesystem::path(archive).u16string().c_str(), nullptr), 0)
            << "round " << round;
        int matchingTree = -1;
        for (int tree = 0; tree < 2; ++tree) {
            bool all = true;
            for (const char* name : names) {
                all = all && readArchivedFile(&reader, name) ==
                                 fileText(folder.path / ("tree" + std::to_string(tree)) / name);
            }
            if (all) matchingTree = tree;
        }
        EXPECT_NE(matchingTree, -1) << "round " << round << ": the archive holds neither tree whole";
        closeArchive(&reader);
    }
}

// A pack that fails - refusing the tree, stopped by a signal, or unable to
// write - leaves the archive that was there and no temporary file, and says
// why with the system's reason.
TEST(ArchiveTool, AFailedPackLeavesTheOldArchiveAndNoTemporaryFile) {
    TemporaryFolder folder;
    folder.file("old/kept.txt", bytesOf("the archive before"));
    folder.file("in/big.txt", textOf(size_t(12) << 20, 1));
    folder.file("alike/map.png", bytesOf("one"));
    folder.file("alike/MAP.png", bytesOf("two"));
    const std::string quoted = "'" + folder.path.string() + "'";
    const std::string archive = (folder.path / "data.dat").string();
    int code = -1;
    runTool("pack " + quoted + "/old '" + archive + "'", &code);
    ASSERT_EQ(code, 0);
    const std::string old = fileText(archive);

    struct Case {
        const char* what;
        std::string command;
        int signal;           // that ends the pack once its temporary file is there, or 0
        std::string message;  // its last line, or "" for none
    } cases[] = {
        {"names alike", "exec \"$TOOL\" pack " + quoted + "/alike data.dat", 0,
         "archive-tool: " + folder.path.string() + "/alike: two entries named alike (case does not count): MAP.png "
                                                   "and map.png"},
        {"SIGINT", "exec \"$TOOL\" pack " + quoted + "/in data.dat", SIGINT, ""},
        {"SIGTERM", "exec \"$TOOL\" pack " + quoted + "/in data.dat", SIGTERM, ""},
        {"SIGHUP", "exec \"$TOOL\" pack " + quoted + "/in data.dat", SIGHUP, ""},
        // ulimit counts blocks of 512 bytes: the archive may not pass 1 MiB.
        {"a file size limit", "ulimit -f 2048; exec \"$TOOL\" pack " + quoted + "/in data.dat", 0,
         "archive-tool: cannot write data.dat: File too large"},
    };
    for (const Case& c : cases) {
        pid_t pack = startShell("cd " + quoted + " && " + c.command + " 2> err.txt");
        if (c.signal != 0) {
            // The temporary file appears once the tree is read; the pack of
            // 12 MB is far from done then.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (partialFiles(folder.path).empty() && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            EXPECT_EQ(partialFiles(folder.path).size(), 1u) << c.what;
            kill(pack, c.signal);
        }
        int status = waitFor(pack);
        if (c.signal != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what;
            EXPECT_EQ(fileText(folder.path / "err.txt"), c.message + "\n") << c.what;
        }
        EXPECT_EQ(partialFiles(folder.path), std::vector<std::string>{}) << c.what;
        EXPECT_TRUE(fileText(archive) == old) << c.what;
    }
}

// On a full disk - a file system of 256 KiB of its own, mounted in a mount
// namespace - the pack says so, and leaves the old archive and nothing else.
TEST(ArchiveTool, AFullDiskIsToldAndLeavesTheOldArchive) {
    const char* namespaces[] = {"unshare -m", "unshare -rm"};
    std::string unshare;
    for (const char* candidate : namespaces) {
        if (std::system((std::string(candidate) + " true 2>/dev/null").c_str()) == 0) {
            unshare = candidate;
            break;
        }
    }
    if (unshare.empty()) GTEST_SKIP() << "no mount namespace can be made here for a small file system";
    TemporaryFolder folder;
    folder.file("in/big.txt", textOf(size_t(4) << 20, 2));
    folder.file("old.dat", bytesOf("not an archive, but what was there"));
    std::filesystem::create_directory(folder.path / "full");
    const std::string quoted = "'" + folder.path.string() + "'";
    folder.file("fill.sh", bytesOf("cd " + quoted + " && mount -t tmpfs -o size=256k tmpfs full && cp old.dat full/data.dat && "
                                   "{ \"$TOOL\" pack in full/data.dat 2> err.txt; echo $? > code.txt; "
                                   "ls -A full > left.txt; cmp -s old.dat full/data.dat && echo same > same.txt; }\n"));
    int status = waitFor(startShell(unshare + " sh " + quoted + "/fill.sh"));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fileText(folder.path / "code.txt"), "1\n");
    EXPECT_EQ(fileText(folder.path / "err.txt"), "archive-tool: cannot write full/data.dat: No space left on device\n");
    EXPECT_EQ(fileText(folder.path / "left.txt"), "data.dat\n");
    EXPECT_EQ(fileText(folder.path / "same.txt"), "same\n");
}

}  // namespace
