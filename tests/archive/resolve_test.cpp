/*
 * Tests how a program path becomes an archive plus a path inside it. makeFullUpperPath folds a
 * relative or drive path into an absolute one with its ASCII letters upper-cased, and
 * setArchiveExtension picks the suffix that candidate archive names get. resolveArchivePath tries
 * each folder prefix of that full path as an archive, from the root down, and keeps what opens in
 * the slots of archiveFileSystem. Each slot counts its holders, which acquireArchive,
 * releaseArchive and fsClose move, while plainCalls counts platform opens to show when a
 * remembered archive spares the probing.
 */
#include "archive/internal.h"

#include <filesystem>

#include "tests/archive/drive_folder.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace fs = std::filesystem;

using ResolveTest = DriveFolderTest;

// The result is read up to the first NUL, so a path the function leaves empty comes back as an
// empty string.
std::u16string fullUpperPath(const char16_t* path) {
    char16_t output[archiveNameLength];
    EXPECT_EQ(makeFullUpperPath(path, output), 0);
    return output;
}

// Worked case: from Z:\...\GAMES\DEMO, "data\..\x" drops DATA and gives ...\DEMO\X, while a drive
// letter such as "c:x" resolves from C:'s root rather than from the working directory.
TEST_F(ResolveTest, FullPathsFoldTheirComponents) {
    fs::create_directories(folder.path / "games/demo");
    fs::current_path(folder.path / "games/demo");
    const std::u16string demo = upperFolder() + u"\\GAMES\\DEMO";
    struct Case {
        const char16_t* path;
        std::u16string full;
    } cases[] = {
        {u"data\\map.png", demo + u"\\DATA\\MAP.PNG"},
        {u"a//.\\b", demo + u"\\A\\B"},
        {u"data\\..", demo + u"\\DATA\\.."},          // a final ".." stays
        {u"data\\.\\", demo + u"\\DATA"},
        {u"data\\..\\x", demo + u"\\X"},
        {u"c:x", u"C:\\X"},
        {u"c:\\x", u"C:\\X"},
        {u"c:/x", u"C:\\X"},
        {u"c:\\..\\..\\x", u"C:\\X"},                  // never above the drive
        {u"\\x", u"Z:\\X"},
        {u"/x/y", u"Z:\\X\\Y"},
        {u"\\\\server\\share\\f", u"\\\\SERVER\\SHARE\\F"},
        {u"\\/x", u"Z:\\X"},                           // no UNC start
        {u"é\\ａb", demo + u"\\é\\ａB"},                // ASCII letters only
        {u"\U0001F600a", demo + u"\\\U0001F600A"},
        {u"", demo},
        {nullptr, demo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fullUpperPath(c.path), c.full) << (c.path ? fs::path(c.path).string() : "null");
    }

    // From "/" the working directory is Z:\, and ".." at a drive root stays there, so "..\..\x"
    // ends as Z:\X.
    fs::current_path("/");
    EXPECT_EQ(fullUpperPath(u"..\\..\\x"), u"Z:\\X");
    EXPECT_EQ(fullUpperPath(nullptr), u"Z:\\");
}

TEST_F(ResolveTest, FullPathsBeyondTheirBufferComeOutEmpty) {
    // A 300-unit component and a 330-unit path (30 times "abcdefghij\") both overrun the result,
    // which comes back empty rather than cut short.
    std::u16string longComponent(300, u'a');
    std::u16string longPath;
    for (int i = 0; i < 30; ++i) longPath += u"abcdefghij\\";
    for (const std::u16string& path : {longComponent, longPath}) {
        EXPECT_EQ(fullUpperPath(path.c_str()), u"");
    }
}

TEST_F(ResolveTest, ExtensionKeepsOneToSixtyThreeCharacters) {
    std::u16string longest(63, u'x');
    std::u16string tooLong(64, u'x');
    struct Case {
        const char16_t* text;
        std::u16string used;
    } cases[] = {
        {u"dat", u"dat"}, {longest.c_str(), longest}, {tooLong.c_str(), u"DXA"},
        {u"", u"DXA"},    {nullptr, u"DXA"},
    };
    for (const Case& c : cases) {
        // Starting each case from a non-default value shows that a null, empty or 64-character
        // extension resets to the default instead of keeping the previous one.
        setArchiveExtension(u"before");
        EXPECT_EQ(setArchiveExtension(c.text), 0);
        const ArchiveFileSystem& module = archiveFileSystem;
        // A zero extensionLength means the default; the test spells that default as "DXA".
        std::u16string used = module.extensionLength != 0 ? module.extension : u"DXA";
        EXPECT_EQ(used, c.used);
        EXPECT_EQ(size_t(module.extensionLength), c.used == u"DXA" ? 0 : c.used.size());
    }
}

// The worked example on drive Z:: the archive named after the data folder,
// found from the root down, then remembered.
TEST_F(ResolveTest, CandidatesRunFromTheRootDownAndTheFoundArchiveIsRemembered) {
    writeArchiveFile("games/demo/data.dat",
                     folderSource("", {textFile("map.png", "map"), textFile("title.png", "title")}));
    fs::current_path(folder.path / "games/demo");
    setArchiveExtension(u"dat");
    const std::u16string archiveName = upperFolder() + u"\\GAMES\\DEMO\\DATA.dat";

    resetPlainCalls();
    int32_t slot = -1;
    char inArchive[inArchivePathSize];
    ASSERT_EQ(resolveArchivePath(u"data\\map.png", &slot, inArchive), 0);
    EXPECT_STREQ(inArchive, "MAP.PNG");
    // Z:.dat, Z:\TMP.dat, the test folder, GAMES, DEMO, then DATA.
    EXPECT_EQ(plainCalls.opens, 6);
    const ArchiveFileSystem& module = archiveFileSystem;
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(module.archiveCount, 1);
    EXPECT_EQ(module.cache[0]->referenceCount, 1);
    EXPECT_EQ(std::u16string(module.lastArchiveName), archiveName);
    // Dropping the 4 units of ".dat" leaves ...\GAMES\DEMO\DATA, the folder prefix that later
    // paths are matched against.
    EXPECT_EQ(size_t(module.lastPrefixLength), archiveName.size() - 4);
    EXPECT_EQ(module.lastArchiveIndex, 0);
    releaseArchive(slot);

    // The next file under the folder probes no file at all.
    resetPlainCalls();
    // "data\title.png" starts with the remembered prefix, so the cached slot is reused; its count
    // is back to 1 because the first hold was released.
    ASSERT_EQ(resolveArchivePath(u"data\\title.png", &slot, inArchive), 0);
    EXPECT_STREQ(inArchive, "TITLE.PNG");
    EXPECT_EQ(plainCalls.opens, 0);
    EXPECT_EQ(module.cache[0]->referenceCount, 1);
    releaseArchive(slot);

    // The folder itself is no file under it: its candidates end in front of it.
    resetPlainCalls();
    EXPECT_EQ(resolveArchivePath(u"data", &slot, inArchive), noArchive);
    EXPECT_EQ(plainCalls.opens, 5);
}

// The second path differs in case and separator, yet after folding it falls under the same
// remembered folder.
TEST_F(ResolveTest, OpeningAnotherFileUnderTheRememberedFolderOpensNoFile) {
    writeArchiveFile("data.dat",
                     folderSource("", {textFile("map.png", "map"), textFile("title.png", "title")}));
    setArchiveExtension(u"dat");
    FileHandle first = fsOpen(u"data\\map.png", 0, 1, 0);
    ASSERT_NE(first, 0u);
    resetPlainCalls();
    FileHandle second = fsOpen(u"DATA/title.png", 0, 1, 0);
    ASSERT_NE(second, 0u);
    // Neither a candidate nor the archive again: the stream's handle is
    // one more on the file the archive holds open.
    EXPECT_EQ(plainCalls.opens, 0);
    fsClose(first);
    fsClose(second);
}

TEST_F(ResolveTest, TheShallowestArchiveWins) {
    // games.dat is a candidate before games\demo\data.dat, so it serves the file, and the path
    // inside it keeps DEMO\DATA.
    writeArchiveFile("games.dat", folderSource("", {folderSource("demo", {folderSource("data", {
                                                       textFile("map.png", "outer")})})}));
    writeArchiveFile("games/demo/data.dat", folderSource("", {textFile("map.png", "inner")}));
    fs::current_path(folder.path / "games/demo");
    setArchiveExtension(u"dat");

    int32_t slot = -1;
    char inArchive[inArchivePathSize];
    ASSERT_EQ(resolveArchivePath(u"data\\map.png", &slot, inArchive), 0);
    EXPECT_STREQ(inArchive, "DEMO\\DATA\\MAP.PNG");
    EXPECT_NE(cachedArchive(upperFolder() + u"\\GAMES.dat"), nullptr);
    // The inner archive is never opened, so no slot holds it.
    EXPECT_EQ(cachedArchive(upperFolder() + u"\\GAMES\\DEMO\\DATA.dat"), nullptr);
    releaseArchive(slot);
}

TEST_F(ResolveTest, FoldersAndFilesThatAreNoArchiveArePassedOver) {
    // A folder named outer.dat and a plain file named inner.dat both fail to open as archives, and
    // the walk carries on down to deep.dat.
    fs::create_directories(folder.path / "outer.dat");
    writePlain("outer/inner.dat", "no archive here");
    writeArchiveFile("outer/inner/deep.dat", folderSource("", {textFile("x", "x")}));
    setArchiveExtension(u"dat");
    int32_t slot = -1;
    char inArchive[inArchivePathSize];
    ASSERT_EQ(resolveArchivePath(u"outer\\inner\\deep\\x", &slot, inArchive), 0);
    EXPECT_STREQ(inArchive, "X");
    EXPECT_EQ(std::u16string(archiveFileSystem.cache[slot]->archiveName),
              upperFolder() + u"\\OUTER\\INNER\\DEEP.dat");
    releaseArchive(slot);
}

TEST_F(ResolveTest, AChangedExtensionLeavesTheRememberedArchiveInUse) {
    writeArchiveFile("data.dat", folderSource("", {textFile("a", "a")}));
    writeArchiveFile("other.DXA", folderSource("", {textFile("b", "b")}));
    setArchiveExtension(u"dat");
    int32_t slot = -1;
    ASSERT_EQ(resolveArchivePath(u"data\\a", &slot, nullptr), 0);
    releaseArchive(slot);

    // After the switch to the default extension, "data\a" still falls under the remembered DATA
    // prefix and gets the same slot, while "other\b" finds other.DXA in a new slot.
    setArchiveExtension(nullptr);
    int32_t again = -1;
    ASSERT_EQ(resolveArchivePath(u"data\\a", &again, nullptr), 0);
    EXPECT_EQ(again, slot);
    releaseArchive(again);
    int32_t other = -1;
    ASSERT_EQ(resolveArchivePath(u"other\\b", &other, nullptr), 0);
    EXPECT_NE(other, slot);
    releaseArchive(other);
}

TEST_F(ResolveTest, PathsBeyondTheBuffersAreNotFoundAnywhere) {
    // A plain file whose full path passes 255 characters, with no archive.
    std::string deepFolder;
    for (int i = 0; i < 30; ++i) deepFolder += "abcdefghij/";
    writePlain(deepFolder + "f", "plain");
    std::u16string deepFile = widen(deepFolder) + u"f";
    int32_t slot = -1;
    // The file exists on disk, but its full path passes 255 characters, so neither the resolver
    // nor fsOpen reaches it.
    EXPECT_EQ(resolveArchivePath(deepFile.c_str(), &slot, nullptr), pathTooLong);
    EXPECT_EQ(fsOpen(deepFile.c_str(), 0, 1, 0), 0u);

    // A candidate that would pass 255 characters.
    std::u16string longExtension(63, u'x');
    setArchiveExtension(longExtension.c_str());
    // The candidate for this folder is upperFolder(), "\", 200 - upperFolder().size() units of
    // 'd', "." and 63 'x', which is 265 units and so too long.
    std::u16string longFolder(200 - upperFolder().size(), u'd');
    EXPECT_EQ(resolveArchivePath((longFolder + u"\\file").c_str(), &slot, nullptr), pathTooLong);
    // The rejected candidate leaves nothing cached.
    EXPECT_EQ(archiveFileSystem.archiveCount, 0);
}

TEST_F(ResolveTest, AFullCacheClosesWhatNobodyHoldsBeforeOpeningMore) {
    writeArchiveFile("a.dat", folderSource("", {textFile("x", "a")}));
    writeArchiveFile("b.dat", folderSource("", {textFile("x", "b")}));
    const std::u16string a = upperFolder() + u"\\A.dat";
    const std::u16string b = upperFolder() + u"\\B.dat";
    ArchiveFileSystem& module = archiveFileSystem;
    int32_t first = acquireArchive(a.c_str(), -1);
    ASSERT_EQ(first, 0);
    // Every other slot held by an entry of a name of its own (a closed
    // reader, which the sweep has nothing to close for).
    for (int slot = 1; slot < maxCachedArchives; ++slot) {
        // Slots 1 up to the last are filled with entries held once, each with a one-unit name
        // char16_t(slot), so they match neither each other nor a real path.
        module.cache[slot] = static_cast<CachedArchive*>(allocateMemory(sizeof(CachedArchive)));
        *module.cache[slot] = CachedArchive{};
        module.cache[slot]->referenceCount = 1;
        module.cache[slot]->archiveName[0] = char16_t(slot);
    }
    module.archiveCount = maxCachedArchives;
    // Every slot is held, so there is no room for B.dat.
    EXPECT_EQ(acquireArchive(b.c_str(), -1), -1);

    // With slot 0 released, the sweep closes A.dat and B.dat takes slot 0, leaving archiveCount
    // unchanged.
    releaseArchive(first);
    EXPECT_EQ(acquireArchive(b.c_str(), -1), 0);
    EXPECT_EQ(module.archiveCount, maxCachedArchives);
    EXPECT_EQ(std::u16string(module.cache[0]->archiveName), b);
}

// A cached archive whose file changed is never handed out again. Held by
// nothing, it closes at once and the new archive takes its slot; held by a
// file, it stays for that file, under no name, and closes with it; every
// count stays as the holders left it.
TEST_F(ResolveTest, AChangedArchiveIsRetiredAndClosesWithItsLastHolder) {
    setArchiveExtension(u"dat");
    ArchiveFileSystem& module = archiveFileSystem;
    const std::u16string name = upperFolder() + u"\\DATA.dat";
    auto replace = [&](const std::string& content) {
        writeArchiveFile("new.dat", folderSource("", {textFile("a", content)}));
        // Writing elsewhere and renaming replaces data.dat in one step, so no read ever sees a
        // half-written archive.
        fs::rename(folder.path / "new.dat", folder.path / "data.dat");
    };
    replace("one");
    EXPECT_EQ(readThroughTable(u"data\\a"), "one");
    ASSERT_EQ(module.archiveCount, 1);

    replace("two");
    // Nothing held the old archive, so it closed and the new one reused slot 0.
    EXPECT_EQ(readThroughTable(u"data\\a"), "two");
    EXPECT_EQ(module.archiveCount, 1);
    ASSERT_NE(module.cache[0], nullptr);
    EXPECT_EQ(module.lastArchiveIndex, 0);

    // This open file keeps a reference on slot 0 across the next replacement.
    FileHandle held = fsOpen(u"data\\a", 0, 1, 0);
    ASSERT_NE(held, 0u);
    replace("three");
    int32_t slot = -1;
    ASSERT_EQ(resolveArchivePath(u"data\\a", &slot, nullptr), 0);
    // The new archive takes another slot, while slot 0 stays with an empty name and the one
    // reference that held still owns.
    EXPECT_NE(slot, 0);
    EXPECT_EQ(module.lastArchiveIndex, slot);
    EXPECT_EQ(module.archiveCount, 2);
    EXPECT_EQ(module.cache[0]->archiveName[0], u'\0');
    EXPECT_EQ(module.cache[0]->referenceCount, 1);
    EXPECT_EQ(std::u16string(module.cache[slot]->archiveName), name);
    EXPECT_EQ(module.cache[slot]->referenceCount, 1);
    releaseArchive(slot);

    char bytes[3];
    // The held file keeps reading the archive it opened, not the replacement.
    EXPECT_EQ(fsRead(bytes, 3, 1, held), 1u);
    EXPECT_EQ(std::string(bytes, 3), "two");
    // Closing the last holder frees retired slot 0 and drops archiveCount to 1.
    EXPECT_EQ(fsClose(held), 0);
    EXPECT_EQ(module.cache[0], nullptr);
    EXPECT_EQ(module.archiveCount, 1);
    // The new slot is at 0 because releaseArchive ran after the resolve.
    EXPECT_EQ(module.cache[slot]->referenceCount, 0);
    EXPECT_EQ(readThroughTable(u"data\\a"), "three");
}

TEST_F(ResolveTest, StartAndStopKeepTheCacheButSweepIt) {
    writeArchiveFile("data.dat", folderSource("", {textFile("a", "a")}));
    setArchiveExtension(u"dat");
    ArchiveFileSystem& module = archiveFileSystem;
    // Stopping before any start fails, and so does a second start in a row.
    EXPECT_EQ(stopArchiveFileSystem(), -1);
    EXPECT_EQ(startArchiveFileSystem(), 0);
    EXPECT_EQ(startArchiveFileSystem(), -1);

    int32_t slot = -1;
    ASSERT_EQ(resolveArchivePath(u"data\\a", &slot, nullptr), 0);
    // Stopping leaves a held entry in place.
    EXPECT_EQ(stopArchiveFileSystem(), 0);
    EXPECT_EQ(module.archiveCount, 1);  // still held
    releaseArchive(slot);
    releaseArchive(slot);  // never below 0
    EXPECT_EQ(module.cache[slot]->referenceCount, 0);
    // Starting again sweeps the entry that nobody holds now, which empties the cache.
    EXPECT_EQ(startArchiveFileSystem(), 0);
    EXPECT_EQ(module.archiveCount, 0);

    // The remembered archive opens again on demand.
    resetPlainCalls();
    ASSERT_EQ(resolveArchivePath(u"data\\a", &slot, nullptr), 0);
    // A single open shows that the remembered archive name is opened directly, with no walk over
    // the candidates from the root.
    EXPECT_EQ(plainCalls.opens, 1);
    EXPECT_EQ(module.archiveCount, 1);
    releaseArchive(slot);
}

}  // namespace
