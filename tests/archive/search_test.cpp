#include "archive/internal.h"

#include <filesystem>

#include "tests/archive/drive_folder.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace fs = std::filesystem;

std::vector<ArchiveSource> searchedNames() {
    return {textFile("A.PNG", "1"), textFile("a.b.png", "22"), textFile("ACC", "333"),
            textFile("AXBXC", "4444"), textFile("Map.Png", "55555")};
}

class SearchTest : public DriveFolderTest {
protected:
    void SetUp() override {
        DriveFolderTest::SetUp();
        setArchiveExtension(u"dat");
        std::vector<ArchiveSource> root = searchedNames();
        root.push_back(folderSource("Sub", searchedNames()));
        writeArchiveFile("data.dat", folderSource("", root));
    }

    CachedArchive* dataArchive() { return cachedArchive(upperFolder() + u"\\DATA.dat"); }

    // Every name that a search of pattern reports, in order; closes it.
    static std::vector<std::string> namesFound(const char16_t* pattern) {
        std::vector<std::string> names;
        FoundFileInfo found;
        intptr_t search = fsFindFirst(pattern, &found);
        if (search == -1) return names;
        do {
            std::string name;
            for (const char16_t* c = found.fileName; *c != 0; ++c) name += char(*c);
            names.push_back(name);
        } while (fsFindNext(search, &found) == 0);
        EXPECT_EQ(fsFindNext(search, &found), -1);  // and again, until closed
        EXPECT_EQ(fsFindClose(search), 0);
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(SearchTest, PatternsMatchInTheRootAndBelowIt) {
    struct Case {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        {u"data\\*", {".", "A.PNG", "a.b.png", "ACC", "AXBXC", "Map.Png", "Sub"}},
        {u"data\\sub\\*", {".", "..", "A.PNG", "a.b.png", "ACC", "AXBXC", "Map.Png"}},
        {u"data\\*.*", {"A.PNG", "a.b.png", "Map.Png"}},
        {u"data\\Sub\\*.*", {"..", "A.PNG", "a.b.png", "Map.Png"}},
        {u"data\\*.PNG", {"A.PNG", "Map.Png"}},
        {u"data\\sub\\*.png", {"A.PNG", "Map.Png"}},
        {u"data\\A*C", {"AXBXC"}},
        {u"data\\sub\\A*C", {"AXBXC"}},
        {u"data\\*X*C", {"AXBXC"}},
        {u"DATA/SUB/*x*c", {"AXBXC"}},
        {u"data\\?CC", {"ACC"}},
        {u"data\\A*", {"A.PNG", "a.b.png", "ACC", "AXBXC"}},
        {u"data\\map.png", {"Map.Png"}},
        {u"data\\*.GIF", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesFound(c.pattern), c.names) << fs::path(c.pattern).string();
    }
    EXPECT_EQ(dataArchive()->referenceCount, 0);
}

TEST_F(SearchTest, ResultsCarryTheEntrysKindSizeAndDates) {
    // A folder is reported with size 0, in an archive and in a plain folder
    // alike (whatever its file system keeps as a folder's size).
    writePlain("plain/Sub/x.png", "x");
    for (const char16_t* pattern : {u"data\\S*", u"plain\\S*"}) {
        FoundFileInfo found;
        intptr_t search = fsFindFirst(pattern, &found);
        ASSERT_NE(search, -1);
        EXPECT_EQ(std::u16string(found.fileName), u"Sub");
        EXPECT_EQ(found.isDirectory, 1);
        EXPECT_EQ(found.fileSize, 0);
        fsFindClose(search);
    }
    FoundFileInfo found;
    intptr_t search;

    search = fsFindFirst(u"data\\sub\\M*", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(found.isDirectory, 0);
    EXPECT_EQ(found.fileSize, 5);
    FileDate written;
    fileTimeToLocalDate(fileSource("x", {}).lastWriteTime, &written);
    EXPECT_EQ(found.lastWriteDate.year, written.year);
    EXPECT_EQ(found.lastWriteDate.second, written.second);
    fsFindClose(search);

    search = fsFindFirst(u"data\\sub\\..", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(found.isDirectory, 1);
    EXPECT_EQ(found.fileSize, 0);
    EXPECT_EQ(found.creationDate.year, 0);
    EXPECT_EQ(found.lastWriteDate.day, 0);
    fsFindClose(search);
}

TEST_F(SearchTest, ASearchHoldsItsArchiveUntilClosed) {
    FoundFileInfo found;
    intptr_t search = fsFindFirst(u"data\\*", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(dataArchive()->referenceCount, 1);
    EXPECT_EQ(fsFindClose(search), 0);
    EXPECT_EQ(dataArchive()->referenceCount, 0);

    // No match, a folder the archive lacks, a file as a folder: -1 and no
    // reference kept.
    for (const char16_t* pattern : {u"data\\nothing*", u"data\\missing\\*", u"data\\ACC\\*"}) {
        EXPECT_EQ(fsFindFirst(pattern, &found), -1);
        EXPECT_EQ(dataArchive()->referenceCount, 0);
    }
    // The archive's current directory is its root again: a root file opens.
    FileHandle file = fsOpen(u"data\\ACC", 0, 1, 0);
    EXPECT_NE(file, 0u);
    fsClose(file);

    // No memory for the search: nothing held.
    resetPlainCalls();
    plainCalls.failAllocation = 2;  // the archive's search state
    EXPECT_EQ(fsFindFirst(u"data\\*", &found), -1);
    EXPECT_EQ(dataArchive()->referenceCount, 0);
}

// Where the folder has an archive, only the archive is searched; where no
// folder does, the plain folder is.
TEST_F(SearchTest, TheArchiveHidesThePlainFolderOfItsName) {
    writePlain("data/plain.png", "x");
    writePlain("other/plain.png", "x");
    EXPECT_EQ(namesFound(u"data\\plain*"), Names{});
    EXPECT_EQ(namesFound(u"other\\*.png"), Names{"plain.png"});
}

TEST_F(SearchTest, NamesBeyondTheRecordAreCutToFit) {
    std::string longName(300, 'n');
    writeArchiveFile("long.dat", folderSource("", {textFile(longName, "x")}));
    FoundFileInfo found;
    intptr_t search = fsFindFirst(u"long\\N*", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(std::u16string(found.fileName), std::u16string(259, u'n'));
    fsFindClose(search);
    EXPECT_EQ(fsFindFirst((u"long\\" + std::u16string(300, u'n')).c_str(), &found), -1);
}

TEST_F(SearchTest, WildcardsFollowTheFirstStopByte) {
    ArchiveReader shiftJis{};
    shiftJis.charset = 1;
    struct Case {
        const char* name;
        const char* pattern;
        int result;
    } cases[] = {
        {"A.PNG", "*.PNG", 0},   {"A.B.PNG", "*.PNG", -1}, {"ACC", "A*C", -1},
        {"AXBXC", "*X*C", 0},    {"..", "*.*", 0},         {".", "*.*", -1},
        {"A", "A*", -1},         {"AB", "A*", 0},          {"", "*", 0},
        {"ABC", "A**C", 0},      {"A?C", "*?C", 0},        {"ABC", "A?C", 0},
        {"AB", "A?C", -1},       {"AB", "AB?", -1},        {"ABC", "AB", -1},
        {"\x83\x5C", "\x83\x5C", 0},    // a trail byte that is a backslash
        {"\x83\x5C", "\x83?", -1},      // the pair is compared whole
        {"\x83\x5C", "?\\", 0},         // but ? takes one byte
        {"\x83", "\x83", 0},            // a lead byte before the end stands alone
        {"\x83", "\x83\x40", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchWildcard(&shiftJis, c.name, c.pattern), c.result)
            << c.name << " " << c.pattern;
    }
}

}  // namespace
