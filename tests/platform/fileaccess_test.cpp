/*
 * Checks the file access table. The plain table's slots forward to real files, with paths matched
 * case-insensitively and with either separator, and return fixed error answers for handles that
 * are not open. A test shows which table is installed. The whole-file loaders read through
 * whatever table is installed. FakeFiles keeps its state in static members, so LoaderTest resets
 * its flags and installs it in SetUp. TearDown checks that every open was closed and puts the
 * plain table back.
 */
#include "platform/loaders.h"
#include "platform/platform.h"

#include "tests/platform/temp_folder.h"

#include <map>
#include <string>

namespace {

using PlainTableTest = TempFolderTest;

TEST_F(PlainTableTest, ForwardsEverySlotToThePlainFiles) {
    writeFile("Data/Map.PNG", "0123456789");
    const FileAccessTable& table = plainFileAccessTable();
    // Backslash and lower case still find the file written as Data/Map.PNG.
    FileHandle first = table.open(u"data\\map.png", 0, 1, 0);
    FileHandle second = table.open(u"DATA/MAP.PNG", 0, 1, 0);
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(table.open(u"data\\none.png", 0, 1, 0), 0u);

    char buffer[8];
    // Origin 2 seeks from the end, so tell then gives the 10-byte size.
    EXPECT_EQ(table.seek(first, 0, 2), 0);
    EXPECT_EQ(table.tell(first), 10);
    EXPECT_EQ(table.seek(first, 6, 0), 0);
    // Four bytes remain after offset 6, so of two 3-byte blocks one whole block is read and "678"
    // is in the buffer.
    EXPECT_EQ(table.read(buffer, 3, 2, first), 1u);
    EXPECT_EQ(std::string(buffer, 3), "678");
    // The position stops after the whole block, at 9, so the end is not yet reported and the next
    // 1-byte read still finds one byte.
    EXPECT_EQ(table.endOfFile(first), 0);
    EXPECT_EQ(table.read(buffer, 1, 2, first), 1u);
    EXPECT_EQ(table.read(buffer, 1, 1, first), 0u);
    EXPECT_EQ(table.endOfFile(first), -1);
    EXPECT_EQ(table.poll(first), 1);
    EXPECT_EQ(table.tell(second), 0);  // the second open has a position of its own
    EXPECT_EQ(table.close(first), 0);

    // A handle that is not open, or no longer: the answers of the archive's table.
    for (FileHandle handle : {first, FileHandle(0), FileHandle(0xF0000000u), ~FileHandle(0)}) {
        EXPECT_EQ(table.close(handle), -1);
        EXPECT_EQ(table.tell(handle), -1);
        EXPECT_EQ(table.seek(handle, 0, 0), -1);
        EXPECT_EQ(table.read(buffer, 1, 1, handle), ~uint64_t(0));
        EXPECT_EQ(table.endOfFile(handle), -1);
        EXPECT_EQ(table.poll(handle), -1);
    }
    EXPECT_EQ(table.close(second), 0);

    char16_t directory[256];
    EXPECT_EQ(table.changeDirectory(u"data"), 0);
    EXPECT_EQ(table.currentDirectory(directory), 0);
    // The folder comes back spelled as on disk and after a backslash, though it was entered as
    // "data".
    EXPECT_EQ(std::u16string(directory).substr(std::u16string(directory).size() - 5), u"\\Data");
    EXPECT_EQ(table.changeDirectory(u"nowhere"), 0);

    FoundFileInfo found;
    // The search runs in the folder entered above.
    intptr_t search = table.findFirst(u"*.png", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(std::u16string(found.fileName), u"Map.PNG");
    EXPECT_EQ(table.findNext(search, &found), -1);
    EXPECT_EQ(table.findClose(search), 0);
}

TEST_F(PlainTableTest, ThePlainTableIsInstalledUntilAnotherIs) {
    EXPECT_EQ(installedFileAccessTable().open, plainFileAccessTable().open);
    FileAccessTable other = plainFileAccessTable();
    other.poll = [](FileHandle) { return int32_t(7); };
    installFileAccessTable(other);
    EXPECT_EQ(installedFileAccessTable().poll(1), 7);
    // Restored so that later tests find the plain table installed.
    installFileAccessTable(plainFileAccessTable());
}

// An in-memory table with the archive's handles (0xF0000000 + index), which
// the loaders get back cut to 32 bits and sign-extended.
struct FakeFiles {
    // Looked up by exact path, so case and separators must match as written.
    static inline std::map<std::u16string, std::string> files;
    static inline std::string open[4];
    static inline int32_t position[4];
    static inline bool inUse[4];
    static inline int opens = 0;
    static inline bool shortReads = false;
    static inline bool hugeSize = false;
    static inline FileHandle lastClosed = 0;

    // Only the low 28 bits are kept, so a sign-extended handle maps to the same slot; index 4 and
    // above, or a free slot, give -1.
    static int slotOf(FileHandle handle) {
        int index = int(handle & 0x0FFFFFFF);
        return index < 4 && inUse[index] ? index : -1;
    }
    static FileAccessTable table() {
        FileAccessTable t = plainFileAccessTable();
        // Takes the first free of four slots; a path not in files, or four files already open,
        // give 0.
        t.open = [](const char16_t* path, int32_t, int32_t, int32_t) -> FileHandle {
            auto found = files.find(path);
            if (found == files.end()) return 0;
            for (int i = 0; i < 4; ++i) {
                if (inUse[i]) continue;
                inUse[i] = true;
                open[i] = found->second;
                position[i] = 0;
                ++opens;
                return 0xF0000000u + unsigned(i);
            }
            return 0;
        };
        t.close = [](FileHandle handle) {
            int slot = slotOf(handle);
            if (slot < 0) return int32_t(-1);
            inUse[slot] = false;
            lastClosed = handle;
            --opens;
            return int32_t(0);
        };
        t.tell = [](FileHandle handle) {
            if (slotOf(handle) < 0) return -1;
            // With hugeSize every position reads as INT32_MAX, so the file looks that long after a
            // seek to its end.
            return hugeSize ? INT32_MAX : position[slotOf(handle)];
        };
        t.seek = [](FileHandle handle, int32_t offset, int32_t origin) {
            int slot = slotOf(handle);
            if (slot < 0) return int32_t(-1);
            // Origin 2 counts from the end; every other origin counts from the start.
            position[slot] = (origin == 2 ? int32_t(open[slot].size()) : 0) + offset;
            return int32_t(0);
        };
        t.read = [](void* buffer, uint64_t size, uint64_t count, FileHandle handle) -> uint64_t {
            int slot = slotOf(handle);
            if (slot < 0) return ~uint64_t(0);
            uint64_t left = open[slot].size() - uint64_t(position[slot]);
            // Only whole blocks are copied: 9 bytes left with size 4 and count 3 give 2 blocks, 8
            // bytes; size 0 gives none, and shortReads forces 0.
            uint64_t blocks = size == 0 ? 0 : std::min(count, left / size);
            if (shortReads) blocks = 0;
            open[slot].copy(static_cast<char*>(buffer), blocks * size, size_t(position[slot]));
            position[slot] += int32_t(blocks * size);
            return blocks;
        };
        return t;
    }
};

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static members outlive each test, so the files and both flags are set again here.
        FakeFiles::files = {{u"data\\map.png", "PNG bytes"}, {u"data\\empty.mp3", ""}};
        FakeFiles::shortReads = false;
        FakeFiles::hugeSize = false;
        installFileAccessTable(FakeFiles::table());
    }
    void TearDown() override {
        EXPECT_EQ(FakeFiles::opens, 0);  // every open was closed again
        installFileAccessTable(plainFileAccessTable());
    }
};

TEST_F(LoaderTest, ReadWholeFilesThroughTheInstalledTable) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(readPictureFile(u"data\\map.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG bytes");
    // int32_t(0xF0000000) is negative, so the handle closed is the sign-extended value, which
    // slotOf still maps to slot 0.
    EXPECT_EQ(FakeFiles::lastClosed, FileHandle(intptr_t(int32_t(0xF0000000u))));  // as the kit holds it
    ASSERT_TRUE(readWholeFile(u"data\\map.png", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "PNG bytes");
}

TEST_F(LoaderTest, FailWithoutLeaks) {
    std::vector<uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(readWholeFile(u"data\\none.mp3", bytes));
    // A failed read leaves the vector empty, not holding its earlier bytes.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(readWholeFile(u"data\\empty.mp3", bytes));
    FakeFiles::hugeSize = true;  // refused before anything is allocated
    EXPECT_FALSE(readWholeFile(u"data\\map.png", bytes));
    FakeFiles::hugeSize = false;
    FakeFiles::shortReads = true;
    EXPECT_FALSE(readWholeFile(u"data\\map.png", bytes));
    EXPECT_FALSE(readPictureFile(u"data\\map.png", bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST_F(LoaderTest, AMissingPictureIsReportedToTheErrorLog) {
    std::vector<uint8_t> bytes;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readPictureFile(u"data\\none.png", bytes));
    setLogEnabled(0);
    // With the log off this second miss writes nothing, so stderr holds one missing-picture line
    // and then the line written directly.
    EXPECT_FALSE(readPictureFile(u"data\\none.png", bytes));
    setLogEnabled(1);
    writeErrorLog(u"同時に開けるファイルの数が限界を超えました\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "画像ファイル data\\none.png がありません\n同時に開けるファイルの数が限界を超えました\n");
}

}  // namespace
