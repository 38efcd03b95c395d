// Paths and patterns made of the pieces that path handling trips over
// (separators, colons, dots, wildcards, lone surrogates, lead bytes at the
// end, overlong runs), thrown at every entry point. Nothing may crash or
// read out of bounds (the sanitizer build runs this too), references must
// balance, and the archive's current directory must stay at its root.
#include <filesystem>
#include <random>

#include "archive/internal.h"
#include "tests/archive/drive_folder.h"

namespace {

using OddPathsTest = DriveFolderTest;

std::u16string oddPath(std::mt19937& random) {
    static const std::u16string pieces[] = {
        u"data", u"sub", u"x", u"A.PNG", u"\\", u"/", u"\\\\", u":", u"c:", u".", u"..", u"*",
        u"?", u"*.*", u"\xD800", u"\xDC00", u"\xD83D\xDE00", u"ソ", u"ａ", u"DATA.dat", u"",
        std::u16string(90, u'q'),
    };
    std::u16string path;
    int count = int(random() % 12);
    for (int i = 0; i < count; ++i) path += pieces[random() % std::size(pieces)];
    return path;
}

std::string oddBytes(std::mt19937& random) {
    static const char bytes[] = {'A', 'a', 'S', '\\', '/', ':', '.', '*', '?', '\x81', '\x83', '\x5C',
                                 '\xE0', '\xFC', '\x80', '\xA0', 'U', 'B'};
    std::string text;
    int count = int(random() % 10);
    for (int i = 0; i < count; ++i) text += bytes[random() % std::size(bytes)];
    return text;
}

TEST_F(OddPathsTest, NothingBreaksOnAnyPathOrPattern) {
    writeArchiveFile("data.dat", folderSource("", {textFile("A.PNG", "a"), folderSource("sub", {
                                                       textFile("x", "x"), folderSource("ソ", {})})}));
    writePlain("plain/x", "x");
    setArchiveExtension(u"dat");
    std::mt19937 random(2024);
    FoundFileInfo found;
    for (int i = 0; i < 300; ++i) {
        std::u16string path = oddPath(random);
        char16_t full[archiveNameLength];
        makeFullUpperPath(path.c_str(), full);
        for (const char16_t* prefix : {u"", u"data\\", u"plain\\"}) {
            std::u16string tried = std::u16string(prefix) + path;
            FileHandle file = fsOpen(tried.c_str(), 0, 1, 0);
            if (file != 0) fsClose(file);
            intptr_t search = fsFindFirst(tried.c_str(), &found);
            if (search != -1) {
                while (fsFindNext(search, &found) == 0) {
                }
                fsFindClose(search);
            }
        }
    }
    EXPECT_EQ(fsOpen(nullptr, 0, 1, 0), 0u);
    EXPECT_EQ(fsFindFirst(nullptr, &found), -1);
    ASSERT_NE(cachedArchive(upperFolder() + u"\\DATA.dat"), nullptr);
    ArchiveReader* reader = &cachedArchive(upperFolder() + u"\\DATA.dat")->reader;
    for (int i = 0; i < 3000; ++i) {
        std::string pattern = oddBytes(random), name = oddBytes(random);
        matchWildcard(reader, name.c_str(), pattern.c_str());
        intptr_t state = findFirstInArchive(reader, pattern.c_str(), &found);
        if (state != -1) freeMemory(reinterpret_cast<ArchiveFindState*>(state));
        EXPECT_EQ(reader->currentDirectory, reader->directoryTable) << pattern;
    }
    EXPECT_EQ(archiveFileSystem.openFileCount, 0);
    for (CachedArchive* entry : archiveFileSystem.cache) {
        if (entry != nullptr) {
            EXPECT_EQ(entry->referenceCount, 0);
        }
    }
}

// A working directory whose POSIX name holds a backslash or a colon, which
// a Windows path gives a meaning of their own, still finds data.dat (its
// Windows name spells them as U+F05C and U+F03A); one whose Windows name
// leads elsewhere (no UTF-8) is said on standard error at the start.
TEST_F(OddPathsTest, AnyWorkingDirectoryFindsItsArchive) {
    for (const char* name : {"back\\slash", "co:lon", "both\\:\\", "plain"}) {
        SCOPED_TRACE(name);
        std::filesystem::path here = folder.path / name;
        std::filesystem::create_directories(here / "data");
        std::filesystem::current_path(here);
        writeArchiveFile(std::string(name) + "/data.dat", folderSource("", {textFile("map.png", "archived")}));
        writePlain(std::string(name) + "/data/map.png", "plain");
        resetArchiveModule();
        setArchiveExtension(u"dat");
        FileHandle file = fsOpen(u"data\\map.png", 0, 1, 0);
        ASSERT_NE(file, 0u);
        char buffer[8] = {};
        EXPECT_EQ(fsRead(buffer, 8, 1, file), 1u);
        EXPECT_EQ(std::string(buffer, 8), "archived");
        fsClose(file);

        testing::internal::CaptureStderr();
        installArchiveFileLayer();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        uninstallArchiveFileLayer();
    }

    std::filesystem::path unnamed = folder.path / "\xFF";
    std::filesystem::create_directories(unnamed);
    std::filesystem::current_path(unnamed);
    testing::internal::CaptureStderr();
    installArchiveFileLayer();
    std::string told = testing::internal::GetCapturedStderr();
    char expected[512] = {};
    ASSERT_GT(WideCharToMultiByte(65001, 0, currentDirectoryUnnamedText, -1, expected, sizeof expected), 0);
    EXPECT_EQ(told, std::string(program_invocation_short_name) + ": " + expected + "\n");
    uninstallArchiveFileLayer();
}

}  // namespace
