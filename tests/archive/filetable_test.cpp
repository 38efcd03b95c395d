#include "archive/internal.h"

#include <filesystem>

#include "tests/archive/drive_folder.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace fs = std::filesystem;

class FileTableTest : public DriveFolderTest {
protected:
    void SetUp() override {
        DriveFolderTest::SetUp();
        setArchiveExtension(u"dat");
    }

    // data.dat holds map.png (the 14 bytes below) and a folder; a plain
    // data folder beside it holds title.png as well.
    void writeData() {
        writeArchiveFile("data.dat", folderSource("", {textFile("map.png", "0123456789abcd"),
                                                       folderSource("sound", {})}));
        writePlain("data/map.png", "plain map");
        writePlain("data/title.png", "plain title");
    }

    CachedArchive* dataArchive() { return cachedArchive(upperFolder() + u"\\DATA.dat"); }
};

TEST_F(FileTableTest, HandlesAreTheLowestFreeIndexPlusTheTag) {
    writeData();
    EXPECT_EQ(archiveFileSystem.started, 0);
    FileHandle first = fsOpen(u"data\\map.png", 0, 1, 0);
    EXPECT_EQ(archiveFileSystem.started, 1);  // an open starts the module itself
    EXPECT_EQ(first, 0xF0000000u);
    FileHandle second = fsOpen(u"data\\map.png", 0, 1, 0);
    EXPECT_EQ(second, 0xF0000001u);
    EXPECT_EQ(fsClose(first), 0);
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), 0xF0000000u);
    EXPECT_EQ(archiveFileSystem.openFileCount, 2);
    // Only the low 28 bits count, as the platform passes handles back cut
    // to 32 bits and sign-extended.
    EXPECT_EQ(fsTell(0xFFFFFFFFF0000001u), 0);
    EXPECT_EQ(fsTell(0x10000001u), 0);
}

TEST_F(FileTableTest, HandlesThatAreNotOpenAnswerAsNotOpen) {
    writeData();
    FileHandle closed = fsOpen(u"data\\map.png", 0, 1, 0);
    fsClose(closed);
    char buffer[4];
    for (FileHandle handle : {closed, fileHandleTag + 5, fileHandleTag + 0x8000, FileHandle(0x0FFFFFFF), FileHandle(0)}) {
        EXPECT_EQ(fsClose(handle), -1);
        EXPECT_EQ(fsTell(handle), -1);
        EXPECT_EQ(fsSeek(handle, 0, 0), -1);
        EXPECT_EQ(fsRead(buffer, 1, 1, handle), ~uint64_t{0});
        EXPECT_EQ(fsEndOfFile(handle), -1);
        EXPECT_EQ(fsPoll(handle), -1);
    }
}

// Archived and plain files answer alike, the end flag included, but for a
// trailing partial block, which an archive consumes and the plain layer
// leaves.
TEST_F(FileTableTest, ArchivedAndPlainFilesReadWholeBlocks) {
    writeData();
    writePlain("plain/map.png", "0123456789abcd");
    struct Case {
        const char16_t* path;
        int32_t positionAfterPartialBlock;
    } cases[] = {{u"data\\map.png", 14}, {u"plain\\map.png", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.path).string());
        FileHandle file = fsOpen(c.path, 0, 1, 0);
        ASSERT_NE(file, 0u);
        EXPECT_EQ(fsSeek(file, 0, 2), 0);
        EXPECT_EQ(fsTell(file), 14);
        EXPECT_EQ(fsSeek(file, 0, 0), 0);
        char buffer[16] = {};
        EXPECT_EQ(fsRead(buffer, 14, 1, file), 1u);
        EXPECT_EQ(std::string(buffer, 14), "0123456789abcd");
        EXPECT_EQ(fsEndOfFile(file), 0);
        EXPECT_EQ(fsRead(buffer, 14, 1, file), 0u);
        EXPECT_EQ(fsEndOfFile(file), -1);
        // While the end flag is set every read answers 0; a seek clears it,
        // on both kinds of handle.
        EXPECT_EQ(fsRead(buffer, 1, 1, file), 0u);
        EXPECT_EQ(fsSeek(file, 10, 0), 0);
        EXPECT_EQ(fsEndOfFile(file), 0);
        EXPECT_EQ(fsRead(buffer, 4, 1, file), 1u);
        EXPECT_EQ(std::string(buffer, 4), "abcd");
        EXPECT_EQ(fsEndOfFile(file), 0);

        // 3 blocks of 4 bytes with 10 left.
        fsSeek(file, 4, 0);
        EXPECT_EQ(fsRead(buffer, 4, 3, file), 2u);
        EXPECT_EQ(fsTell(file), c.positionAfterPartialBlock);
        EXPECT_EQ(fsRead(buffer, 0, 3, file), 0u);
        EXPECT_EQ(fsTell(file), c.positionAfterPartialBlock);
        EXPECT_EQ(fsPoll(file), 1);
        EXPECT_EQ(fsClose(file), 0);
        EXPECT_EQ(fsClose(file), -1);
    }
}

// Once data.dat serves the folder, a file it lacks is missing, whatever the
// folder beside it holds, and the failed open leaves the count as it was.
TEST_F(FileTableTest, TheArchiveAloneServesItsFolder) {
    writeData();
    FileHandle map = fsOpen(u"data\\map.png", 0, 1, 0);
    ASSERT_NE(map, 0u);
    ASSERT_NE(dataArchive(), nullptr);
    EXPECT_EQ(dataArchive()->referenceCount, 1);
    for (const char16_t* path : {u"data\\title.png", u"data\\sound", u"data\\missing\\x"}) {
        EXPECT_EQ(fsOpen(path, 0, 1, 0), 0u);
        EXPECT_EQ(dataArchive()->referenceCount, 1);
    }
    fsClose(map);
    EXPECT_EQ(dataArchive()->referenceCount, 0);
    EXPECT_EQ(archiveFileSystem.archiveCount, 1);  // stays open at count 0
    EXPECT_EQ(archiveFileSystem.openFileCount, 0);

    // Without any archive the plain file is served.
    fs::remove(folder.path / "data.dat");
    resetArchiveModule();
    setArchiveExtension(u"dat");
    FileHandle title = fsOpen(u"data\\title.png", 0, 1, 0);
    ASSERT_NE(title, 0u);
    char buffer[11];
    EXPECT_EQ(fsRead(buffer, 11, 1, title), 1u);
    EXPECT_EQ(std::string(buffer, 11), "plain title");
    EXPECT_EQ(fsClose(title), 0);
}

TEST_F(FileTableTest, OpenFilesStopAtTheLimitWithItsText) {
    writeData();
    // Every index but the last held by a closed plain slot: the platform
    // can't hold 32768 descriptors open, and the table needs none of them.
    ArchiveFileSystem& module = archiveFileSystem;
    for (int index = 0; index < maxOpenFiles - 1; ++index) {
        module.openFiles[index] = static_cast<OpenFileSlot*>(allocateMemory(sizeof(OpenFileSlot)));
        *module.openFiles[index] = OpenFileSlot{};
    }
    module.openFileCount = maxOpenFiles - 1;
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), fileHandleTag + 0x7FFF);

    setLogEnabled(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "同時に開けるファイルの数が限界を超えました\n");
    EXPECT_EQ(module.openFileCount, maxOpenFiles);
    EXPECT_EQ(dataArchive()->referenceCount, 1);

    fsClose(fileHandleTag + 1234);
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), fileHandleTag + 1234);
}

TEST_F(FileTableTest, AnOpenWithoutMemoryWritesItsText) {
    writeData();
    setLogEnabled(1);
    resetPlainCalls();
    plainCalls.failAllocation = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ファイルの情報を格納するメモリの確保に失敗しました\n");
    EXPECT_EQ(archiveFileSystem.openFiles[0], nullptr);
    EXPECT_EQ(archiveFileSystem.openFileCount, 0);

    // Nothing is written while the log is off.
    setLogEnabled(0);
    resetPlainCalls();
    plainCalls.failAllocation = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fsOpen(u"data\\map.png", 0, 1, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    setLogEnabled(1);
}

}  // namespace
