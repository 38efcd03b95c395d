// Opens of files in an archive that is already cached: they look up no
// folder on disk, and still see every change that decides which file an
// open reaches.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "archive/internal.h"
#include "tests/archive/drive_folder.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace fs = std::filesystem;

class CachedOpenTest : public DriveFolderTest {
public:
    void SetUp() override {
        DriveFolderTest::SetUp();
        setArchiveExtension(u"dat");
    }

    // The archive `relative`, serving one file `name` that holds `content`.
    void writeOneFileArchive(const std::string& relative, const std::string& name, const std::string& content) {
        writeArchiveFile(relative, folderSource("", {textFile(name, content)}));
    }
};

TEST_F(CachedOpenTest, AFileInACachedArchiveOpensWithOneLookUpOfTheArchive) {
    writeArchiveFile("games/demo/data.dat",
                     folderSource("", {textFile("map.png", "map"), textFile("title.png", "title")}));
    fs::current_path(folder.path / "games/demo");
    FileHandle map = fsOpen(u"data\\map.png", 0, 1, 0);
    ASSERT_NE(map, 0u);

    // The archive's own path is checked once; none of the folders above it
    // is looked up or read.
    resetPlainCalls();
    FileHandle title = fsOpen(u"data\\title.png", 0, 1, 0);
    ASSERT_NE(title, 0u);
    EXPECT_EQ(plainCalls.stats, 1);
    EXPECT_EQ(plainCalls.folderReads, 0);
    EXPECT_EQ(plainCalls.opens, 0);  // its tables are not read again
    char buffer[5];
    EXPECT_EQ(fsRead(buffer, 5, 1, title), 1u);
    EXPECT_EQ(std::string(buffer, 5), "title");
    fsClose(title);
    fsClose(map);
}

// Each change below happens while data.dat is cached and its first file is
// still open; the next open must reach whatever the disk now holds.
TEST_F(CachedOpenTest, TheNextOpenSeesTheArchiveAndItsFoldersAsTheyAreNow) {
    struct Case {
        const char* what;
        void (*change)(CachedOpenTest& test, const fs::path& root);
        const char* expected;
    } cases[] = {
        {"nothing changed", [](CachedOpenTest&, const fs::path&) {}, "first"},
        {"the archive removed", [](CachedOpenTest&, const fs::path& root) { fs::remove(root / "games/data.dat"); },
         "<none>"},
        {"the folder renamed",
         [](CachedOpenTest&, const fs::path& root) { fs::rename(root / "games", root / "old"); }, "<none>"},
        {"the archive replaced by a folder",
         [](CachedOpenTest&, const fs::path& root) {
             fs::remove(root / "games/data.dat");
             fs::create_directory(root / "games/data.dat");
         },
         "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetArchiveModule();
        setArchiveExtension(u"dat");
        fs::remove_all(folder.path / "games");
        fs::remove_all(folder.path / "old");
        writeOneFileArchive("games/data.dat", "map.png", "first");
        FileHandle held = fsOpen(u"games\\data\\map.png", 0, 1, 0);
        ASSERT_NE(held, 0u);
        c.change(*this, folder.path);
        EXPECT_EQ(readThroughTable(u"games\\data\\map.png"), c.expected);
        // The file opened before reads on from the archive it opened.
        char buffer[5];
        EXPECT_EQ(fsRead(buffer, 5, 1, held), 1u);
        EXPECT_EQ(std::string(buffer, 5), "first");
        fsClose(held);
    }
}

// A tree of files by name, as packed.
using Files = std::map<std::string, std::string>;

std::string noise(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes) c = char(random());
    return bytes;
}

ArchiveSource sourceOf(const Files& files) {
    std::vector<ArchiveSource> children;
    for (const auto& [name, content] : files) children.push_back(textFile(name, content));
    return folderSource("", children);
}

// What is left to read of an open file, in blocks of 100 bytes.
std::string readRest(FileHandle file) {
    std::string rest;
    char buffer[100];
    while (uint64_t blocks = fsRead(buffer, 1, sizeof buffer, file)) {
        if (blocks > sizeof buffer) break;
        rest.append(buffer, blocks);
    }
    return rest;
}

// pk.dat changes between two opens under pk\, while pk\held.bin (stored
// unpacked, so that it reads the archive as it goes) is open. Every open
// after the change reads the archive now on disk, by its own tables; the
// file held across a replacement reads on in the archive it opened, and
// one held across a change in place stops rather than read other bytes.
// Every answer is compared with the files as packed.
TEST_F(CachedOpenTest, AnArchiveChangedBetweenOpensIsReadAsItIsNow) {
    const Files before = {{"a", "seventeen bytes!!"},
                          {"gone", "only in the old archive"},
                          {"held.bin", noise(3000, 1)}};
    const Files after = {{"a", "file a, repacked: not seventeen bytes long"},
                         {"new", "only in the new archive"},
                         {"held.bin", noise(2000, 2)}};
    const Files sameSizes = {{"a", "SEVENTEEN BYTES??"},
                             {"gone", "ONLY IN THE OLD ARCHIVE"},
                             {"held.bin", noise(3000, 3)}};
    struct Case {
        const char* what;
        std::function<void()> change;
        const Files& now;
        bool heldReadsOn;
    } cases[] = {
        {"nothing changed", [] {}, before, true},
        // As a repack does it: a whole new archive renamed over the old.
        {"repacked by the tool",
         [&] {
             for (const auto& [name, content] : after) writePlain("src/" + name, content);
             std::string command = std::string(ARCHIVE_TOOL) + " pack '" + (folder.path / "src").string() +
                                   "' '" + (folder.path / "pk.dat").string() + "' >/dev/null";
             ASSERT_EQ(std::system(command.c_str()), 0) << command;
         },
         after, true},
        {"written anew in place", [&] { writeArchiveFile("pk.dat", sourceOf(after)); },
         after, false},
        {"written anew in place at the same size",
         [&] {
             auto size = fs::file_size(folder.path / "pk.dat");
             writeArchiveFile("pk.dat", sourceOf(sameSizes));
             ASSERT_EQ(fs::file_size(folder.path / "pk.dat"), size);
         },
         sameSizes, false},
        // PK.dat is the archive's name as the reader spells it, so the
        // case-blind lookup takes it over pk.dat once the path is walked
        // again, a second on at most.
        {"shadowed by a case variant",
         [&] {
             writeArchiveFile("PK.dat", sourceOf(after));
             std::this_thread::sleep_for(std::chrono::milliseconds(1100));
         },
         after, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetArchiveModule();
        setArchiveExtension(u"dat");
        for (const char* old : {"pk.dat", "PK.dat", "src"}) fs::remove_all(folder.path / old);
        writeArchiveFile("pk.dat", sourceOf(before));
        ageFile(folder.path / "pk.dat");
        EXPECT_EQ(readThroughTable(u"pk\\a"), before.at("a"));
        FileHandle held = fsOpen(u"pk\\held.bin", 0, 1, 0);
        ASSERT_NE(held, 0u);
        char first[100];
        ASSERT_EQ(fsRead(first, sizeof first, 1, held), 1u);

        c.change();
        for (const Files* tree : {&before, &after}) {
            for (const auto& [name, content] : *tree) {
                auto found = c.now.find(name);
                EXPECT_EQ(readThroughTable(u"pk\\" + widen(name)), found == c.now.end() ? "<none>" : found->second)
                    << name;
            }
        }
        EXPECT_EQ(readRest(held), c.heldReadsOn ? before.at("held.bin").substr(sizeof first) : "");
        fsClose(held);
    }
}

TEST_F(CachedOpenTest, AChangedDirectoryLeadsToTheArchiveThere) {
    writeOneFileArchive("one/data.dat", "map.png", "one");
    writeOneFileArchive("two/data.dat", "map.png", "two");
    fs::current_path(folder.path / "one");
    FileHandle held = fsOpen(u"data\\map.png", 0, 1, 0);
    ASSERT_NE(held, 0u);
    fs::current_path(folder.path / "two");
    EXPECT_EQ(readThroughTable(u"data\\map.png"), "two");
    fs::current_path(folder.path / "one");
    EXPECT_EQ(readThroughTable(u"data\\map.png"), "one");
    fsClose(held);
}

// Archives that appear are found by the next resolution by candidates, and
// the shallowest one wins; only the remembered archive's own folder is
// served without trying candidates.
TEST_F(CachedOpenTest, AnArchiveThatAppearsIsFoundByTheNextSearch) {
    writePlain("games/demo/data/map.png", "plain");
    EXPECT_EQ(readThroughTable(u"games\\demo\\data\\map.png"), "plain");

    writeOneFileArchive("games/demo/data.dat", "map.png", "inner");
    EXPECT_EQ(readThroughTable(u"games\\demo\\data\\map.png"), "inner");

    writeArchiveFile("games.dat", folderSource("", {folderSource("demo", {folderSource("data", {
                                                       textFile("map.png", "outer")})})}));
    EXPECT_EQ(readThroughTable(u"games\\demo\\data\\map.png"), "inner");  // remembered
    writeOneFileArchive("other.dat", "x", "x");
    EXPECT_EQ(readThroughTable(u"other\\x"), "x");
    EXPECT_EQ(readThroughTable(u"games\\demo\\data\\map.png"), "outer");
}

}  // namespace
