// Opens of files in an archive that is already cached: they look up no
// folder on disk, and still see every change that decides which file an
// open reaches.
#include <filesystem>
#include <string>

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
        // The cached table still describes the first archive; the open reads
        // the file now on disk through it, as it would after any replacement.
        {"the archive replaced",
         [](CachedOpenTest& test, const fs::path& root) {
             test.writeOneFileArchive("games/new.dat", "map.png", "other");
             fs::rename(root / "games/new.dat", root / "games/data.dat");
         },
         "other"},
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
