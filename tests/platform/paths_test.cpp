#include "platform/paths.h"
#include "platform/platform.h"

#include "tests/platform/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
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

// A backslash or a colon in a POSIX folder name reads as U+F05C or U+F03A
// in its Windows name, which leads back to it; a name that is no UTF-8, or
// holds those stand-ins itself, has no Windows name that leads back.
TEST_F(PathsTest, CurrentDirectoryNamesWithBackslashesAndColons) {
    std::filesystem::create_directories(root / "a\\b:c" / "d");
    writeFile("a\\b:c/d/x.txt", "x");
    std::filesystem::current_path(root / "a\\b:c");
    std::u16string windows = currentDirectory();
    EXPECT_EQ(windows.substr(windows.size() - 6), u"\\a\uF05Cb\uF03Ac");
    EXPECT_TRUE(currentDirectoryHasWindowsName());
    for (std::u16string path : {std::u16string(u"d\\x.txt"), windows + u"\\D\\X.TXT"}) {
        PlainFile file = openPlainFile(path.c_str(), 0, 1, 0);
        EXPECT_NE(file, nullptr);
        closePlainFile(file);
    }
    ASSERT_EQ(SetCurrentDirectoryW(u"d"), 1);
    ASSERT_EQ(SetCurrentDirectoryW(windows.c_str()), 1);
    EXPECT_EQ(std::filesystem::current_path(), root / "a\\b:c");
    EXPECT_EQ(SetCurrentDirectoryW(u"a:b"), 0);  // a colon in a path is still refused

    for (const char* name : {"\xFF", "\xEF\x81\x9C"}) {
        std::filesystem::create_directories(root / name);
        std::filesystem::current_path(root / name);
        EXPECT_FALSE(currentDirectoryHasWindowsName()) << name;
    }
    std::filesystem::current_path(root);
    EXPECT_TRUE(currentDirectoryHasWindowsName());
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

// A folder that was read for a case-blind match is remembered while it is
// unchanged; every change to its names must show at the next open. The
// folders' times are set an hour back, as an installed game's are, so that
// their listings are kept.
TEST_F(PathsTest, CaseBlindMatchesFollowChangesToTheFolder) {
    writeFile("Data/Map.png", "first");
    namespace fs = std::filesystem;
    struct Step {
        const char* what;
        void (*change)(const fs::path& root);
        const char* expected;  // under root; null: not found
    } steps[] = {
        {"as written", [](const fs::path&) {}, "Data/Map.png"},
        {"an earlier name in byte order", [](const fs::path& r) { std::ofstream(r / "Data/MAP.png") << "x"; },
         "Data/MAP.png"},
        {"the exact name", [](const fs::path& r) { std::ofstream(r / "Data/map.png") << "x"; }, "Data/map.png"},
        {"the exact name removed", [](const fs::path& r) { fs::remove(r / "Data/map.png"); }, "Data/MAP.png"},
        {"the folder replaced",
         [](const fs::path& r) {
             fs::rename(r / "Data", r / "Old");
             fs::create_directory(r / "DATA");
             std::ofstream(r / "DATA/map.PNG") << "x";
         },
         "DATA/map.PNG"},
        {"the file removed", [](const fs::path& r) { fs::remove(r / "DATA/map.PNG"); }, nullptr},
    };
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(root);
        // Each time another hour-old time, so that the kept listing's time
        // is not met again by chance.
        auto settled = fs::file_time_type::clock::now() - std::chrono::hours(1) - std::chrono::seconds(++step);
        for (const fs::path& folder : {root, root / "Data", root / "DATA"}) {
            if (fs::exists(folder)) fs::last_write_time(folder, settled);
        }
        for (int twice = 0; twice < 2; ++twice) {  // read, then remembered
            std::string actual;
            bool found = resolveWindowsPath(u"data\\map.png", actual);
            EXPECT_EQ(found, s.expected != nullptr);
            if (found && s.expected != nullptr) {
                EXPECT_EQ(actual, (root / s.expected).string());
            }
        }
    }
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
