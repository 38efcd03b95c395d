#include "platform/platform.h"

#include "temp_folder.h"

#include <string>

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

}  // namespace
