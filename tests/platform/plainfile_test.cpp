#include "platform/platform.h"

#include "tests/platform/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

class PlainFileTest : public TempFolderTest {
protected:
    PlainFile file = nullptr;

    void SetUp() override {
        TempFolderTest::SetUp();
        writeFile("ten.bin", "0123456789");
        file = openPlainFile(u"ten.bin", 0, 1, 0);
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        closePlainFile(file);
        TempFolderTest::TearDown();
    }
};

TEST_F(PlainFileTest, ReadsWholeBlocksOnlyAndSetsTheEndFlagWhenNothingIsLeft) {
    char buffer[16] = {};
    EXPECT_EQ(readPlainFile(buffer, 4, 3, file), 2u);  // 10 bytes: two blocks of 4
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(tellPlainFile(file), 8);
    EXPECT_EQ(endOfPlainFile(file), 0);

    EXPECT_EQ(readPlainFile(buffer, 4, 1, file), 0u);  // a partial block stays
    EXPECT_EQ(tellPlainFile(file), 8);
    EXPECT_EQ(endOfPlainFile(file), 0);

    EXPECT_EQ(readPlainFile(buffer, 2, 1, file), 1u);  // up to the end exactly
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(endOfPlainFile(file), 0);

    EXPECT_EQ(readPlainFile(buffer, 1, 1, file), 0u);  // nothing left
    EXPECT_NE(endOfPlainFile(file), 0);
}

TEST_F(PlainFileTest, ReadsOfNothingChangeNothing) {
    char buffer[16];
    EXPECT_EQ(readPlainFile(buffer, 0, 5, file), 0u);
    EXPECT_EQ(readPlainFile(buffer, 5, 0, file), 0u);
    EXPECT_EQ(tellPlainFile(file), 0);
    EXPECT_EQ(endOfPlainFile(file), 0);
}

TEST_F(PlainFileTest, SeeksByOriginAndClearTheEndFlag) {
    struct Case {
        int32_t offset;
        int origin;
        int result;
        int32_t position;
    } cases[] = {
        {3, 0, 0, 3},     // from the start
        {2, 1, 0, 5},     // from here
        {0, 2, 0, 10},    // the end: the file's size
        {-4, 2, 0, 6},
        {7, 9, 0, 0},     // an unknown origin means position 0
        {-1, 0, -1, 0},   // before the start: the system refuses, nothing moves
        {20, 0, 0, 20},   // past the end is allowed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(seekPlainFile(file, c.offset, c.origin), c.result) << c.offset << "," << c.origin;
        EXPECT_EQ(tellPlainFile(file), c.position) << c.offset << "," << c.origin;
    }

    // The end flag follows an archived file's rule: a read that finds
    // nothing sets it, every read then answers 0, and a seek clears it.
    char buffer[4];
    EXPECT_EQ(readPlainFile(buffer, 1, 1, file), 0u);
    ASSERT_NE(endOfPlainFile(file), 0);
    EXPECT_EQ(seekPlainFile(file, -1, 0), -1);
    EXPECT_NE(endOfPlainFile(file), 0);  // a failed seek changes nothing
    EXPECT_EQ(seekPlainFile(file, 6, 0), 0);
    EXPECT_EQ(endOfPlainFile(file), 0);
    EXPECT_EQ(readPlainFile(buffer, 4, 1, file), 1u);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(endOfPlainFile(file), 0);  // reaching the end exactly is no end yet
    EXPECT_EQ(readPlainFile(buffer, 4, 1, file), 0u);
    EXPECT_NE(endOfPlainFile(file), 0);
    EXPECT_EQ(seekPlainFile(file, 0, 0), 0);
    EXPECT_EQ(endOfPlainFile(file), 0);
    EXPECT_EQ(readPlainFile(buffer, 4, 1, file), 1u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_NE(isPlainFileIdle(file), 0);
}


// A file on drive Z: opened again while a handle holds it shares that
// handle's descriptor after one check of the path it resolved to. Every
// change to what the path names must still show at the next open.
class OpenedAgainTest : public TempFolderTest {
protected:
    // The path as the archive reader spells its archives: drive Z:, upper
    // case, backslashes.
    std::u16string upperPath(const std::string& relative) const {
        std::u16string path = u"Z:";
        for (char c : (root / relative).string()) {
            if (c == '/') c = '\\';
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
            path += char16_t(uint8_t(c));
        }
        return path;
    }

    // The whole file at the handle's position, then the handle closed;
    // "<none>" for a null handle.
    static std::string readRest(PlainFile file) {
        if (file == nullptr) return "<none>";
        std::string content;
        char byte;
        while (readPlainFile(&byte, 1, 1, file) == 1) content += byte;
        closePlainFile(file);
        return content;
    }
};

TEST_F(OpenedAgainTest, TheNextOpenReachesTheFileNowOnDisk) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        void (*change)(const fs::path& root);
        const char* expected;
    } cases[] = {
        {"nothing changed", [](const fs::path&) {}, "first"},
        {"the file replaced",
         [](const fs::path& r) {
             std::ofstream(r / "Data/new") << "second";
             fs::rename(r / "Data/new", r / "Data/Map.png");
         },
         "second"},
        {"the file removed", [](const fs::path& r) { fs::remove(r / "Data/Map.png"); }, "<none>"},
        {"the file replaced by a folder",
         [](const fs::path& r) {
             fs::remove(r / "Data/Map.png");
             fs::create_directory(r / "Data/Map.png");
         },
         "<none>"},
        {"the folder renamed", [](const fs::path& r) { fs::rename(r / "Data", r / "Old"); }, "<none>"},
        {"the folder renamed and another put in its place",
         [](const fs::path& r) {
             fs::rename(r / "Data", r / "Old");
             fs::create_directory(r / "DATA");
             std::ofstream(r / "DATA/map.PNG") << "third";
         },
         "third"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "Data");
        fs::remove_all(root / "DATA");
        fs::remove_all(root / "Old");
        writeFile("Data/Map.png", "first");
        const std::u16string path = upperPath("Data/Map.png");
        PlainFile held = openPlainFile(path.c_str(), 0, 1, 0);
        ASSERT_NE(held, nullptr);
        char byte;
        ASSERT_EQ(readPlainFile(&byte, 1, 1, held), 1u);
        c.change(root);
        EXPECT_EQ(readRest(openPlainFile(path.c_str(), 0, 1, 0)), c.expected);
        // The handle held throughout reads on in its own file, from where
        // it stood.
        EXPECT_EQ(readRest(held), "irst");
    }
}

// A folder on the way that gains a name closer to the path's spelling (the
// exact one, here) is only seen by a walk of the path, which a remembered
// path gets again once it is a second old.
TEST_F(OpenedAgainTest, ANameCloserInCaseIsTakenOnceThePathIsWalkedAgain) {
    writeFile("Data/Map.png", "first");
    const std::u16string path = upperPath("Data/Map.png");
    PlainFile held = openPlainFile(path.c_str(), 0, 1, 0);
    ASSERT_NE(held, nullptr);
    writeFile("Data/MAP.PNG", "exact");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(readRest(openPlainFile(path.c_str(), 0, 1, 0)), "exact");
    closePlainFile(held);
}

// An identity tells a file from the one its path leads to after a
// replacement, and a file from itself written anew; a second handle on an
// open file reads that file, from its own position, whatever the path
// leads to since.
TEST_F(OpenedAgainTest, IdentitiesTellFilesAndTheirStatesApart) {
    namespace fs = std::filesystem;
    // Each file as if written long ago, so that a write now gets other
    // times however coarsely the file system's clock ticks.
    auto age = [](const fs::path& file) {
        fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
    };
    writeFile("Data/Map.png", "first");
    age(root / "Data/Map.png");
    const std::u16string path = upperPath("Data/Map.png");
    PlainFile held = openPlainFile(path.c_str(), 0, 1, 0);
    ASSERT_NE(held, nullptr);
    PlainFileIdentity opened{}, now{};
    ASSERT_TRUE(identifyOpenPlainFile(held, &opened));
    ASSERT_TRUE(identifyPlainFile(path.c_str(), &now));
    EXPECT_EQ(now, opened);
    EXPECT_EQ(opened.size, 5);
    char byte;
    ASSERT_EQ(readPlainFile(&byte, 1, 1, held), 1u);

    writeFile("Data/new", "other");
    fs::rename(root / "Data/new", root / "Data/Map.png");
    ASSERT_TRUE(identifyPlainFile(path.c_str(), &now));
    EXPECT_NE(now.inode, opened.inode);
    PlainFile again = reopenPlainFile(held);
    EXPECT_EQ(readRest(again), "first");
    EXPECT_EQ(readRest(held), "irst");

    age(root / "Data/Map.png");
    ASSERT_TRUE(identifyPlainFile(path.c_str(), &now));
    PlainFileIdentity before = now;
    writeFile("Data/Map.png", "OTHER");  // in place, at the same size
    ASSERT_TRUE(identifyPlainFile(path.c_str(), &now));
    EXPECT_EQ(now.inode, before.inode);
    EXPECT_EQ(now.size, before.size);
    EXPECT_NE(now.modified, before.modified);
    EXPECT_FALSE(identifyPlainFile(upperPath("Data/missing").c_str(), &now));
}

// Relative paths are walked at every open: after a change of directory the
// same text names another file.
TEST_F(OpenedAgainTest, RelativePathsFollowTheCurrentDirectory) {
    writeFile("one/map.png", "one");
    writeFile("two/map.png", "two");
    std::filesystem::current_path(root / "one");
    PlainFile held = openPlainFile(u"map.png", 0, 1, 0);
    std::filesystem::current_path(root / "two");
    EXPECT_EQ(readRest(openPlainFile(u"map.png", 0, 1, 0)), "two");
    EXPECT_EQ(readRest(held), "one");
}

}  // namespace
