#include "platform/paths.h"
#include "platform/platform.h"

#include "temp_folder.h"

#include <string>

namespace {

using PathsTest = TempFolderTest;

std::u16string currentDirectory() {
    char16_t buffer[1024];
    uint32_t written = GetCurrentDirectoryW(1024, buffer);
    return std::u16string(buffer, written);
}

TEST_F(PathsTest, CurrentDirectoryIsDriveZWithBackslashes) {
    std::u16string expected = u"Z:" + std::u16string(root.u16string());
    for (char16_t& c : expected) {
        if (c == u'/') c = u'\\';
    }
    EXPECT_EQ(currentDirectory(), expected);

    // Too small a buffer: the size needed with the terminator, nothing written.
    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(GetCurrentDirectoryW(4, small), expected.size() + 1);
    EXPECT_EQ(small[0], u'#');
    EXPECT_EQ(GetCurrentDirectoryW(uint32_t(expected.size()), small), expected.size() + 1);

    ASSERT_EQ(SetCurrentDirectoryW(u"\\"), 1);
    EXPECT_EQ(currentDirectory(), u"Z:\\");
}

TEST_F(PathsTest, MapsWindowsPathsOntoDriveZ) {
    std::string here = root.string();
    struct Case {
        const char16_t* path;
        std::string posix;  // empty: refused
    } cases[] = {
        {u"data\\map.png", here + "/data/map.png"},
        {u"data/sub\\..\\.\\map.png", here + "/data/map.png"},
        {u"a//b\\\\c", here + "/a/b/c"},
        {u"Z:\\usr\\share", "/usr/share"},
        {u"z:/usr/share/", "/usr/share"},
        {u"\\usr\\..\\..\\..\\etc", "/etc"},
        {u"Z:etc", "/etc"},
        {u"Z:", "/"},
        {u"C:\\Games\\demo", ""},
        {u"c:x", ""},
        {u"\\\\server\\share\\x", ""},
        {u"\\/server\\share", ""},
        {u"\\\\?\\Z:\\x", ""},
        {u"data\\map.png:stream", ""},
        {u"", ""},
        {u"bad\xD800name", ""},
    };
    for (const Case& c : cases) {
        std::string posix;
        bool ok = windowsPathToPosix(c.path, posix);
        EXPECT_EQ(ok, !c.posix.empty()) << c.posix << " got " << posix;
        if (ok) {
            EXPECT_EQ(posix, c.posix);
        }
    }
}

TEST_F(PathsTest, OpensFilesWithoutRegardToCase) {
    writeFile("Data/Map.PNG", "png");
    writeFile("Data/Sub/名前.txt", "x");
    std::u16string absolute = currentDirectory() + u"\\DATA\\MAP.png";
    const char16_t* found[] = {u"data\\map.png", u"DATA/MAP.PNG", u"Data\\Sub\\..\\Map.PNG",
                               u"data\\sub\\名前.TXT", absolute.c_str()};
    for (const char16_t* path : found) {
        PlainFile file = openPlainFile(path, 0, 1, 0);
        EXPECT_NE(file, nullptr) << std::u16string(path).size();
        closePlainFile(file);
    }
    const char16_t* missing[] = {u"data\\map.jpg", u"data", u"data\\", u"nothing\\map.png",
                                 u"C:\\data\\map.png", u"data\\map.png\\x"};
    for (const char16_t* path : missing) {
        EXPECT_EQ(openPlainFile(path, 0, 1, 0), nullptr);
    }
}

TEST_F(PathsTest, ExactNameWinsThenTheFirstInByteOrder) {
    writeFile("MAP.png", "upper");
    writeFile("map.png", "lower");
    writeFile("Map.png", "mixed");
    std::string actual;
    ASSERT_TRUE(resolveWindowsPath(u"map.png", actual));
    EXPECT_EQ(actual, (root / "map.png").string());
    ASSERT_TRUE(resolveWindowsPath(u"mAP.PNG", actual));
    EXPECT_EQ(actual, (root / "MAP.png").string());
}

TEST_F(PathsTest, ChangesDirectoryWithTheSameMapping) {
    writeFile("Data/Map.PNG", "png");
    EXPECT_EQ(SetCurrentDirectoryW(u"data\\map.png"), 0);
    EXPECT_EQ(SetCurrentDirectoryW(u"nowhere"), 0);
    EXPECT_EQ(SetCurrentDirectoryW(u"C:\\"), 0);
    ASSERT_NE(SetCurrentDirectoryW(u"DATA"), 0);
    EXPECT_EQ(std::filesystem::current_path(), root / "Data");
    PlainFile file = openPlainFile(u"map.png", 0, 1, 0);
    EXPECT_NE(file, nullptr);
    closePlainFile(file);
    ASSERT_NE(SetCurrentDirectoryW(u".."), 0);
    EXPECT_EQ(std::filesystem::current_path(), root);
}

}  // namespace
