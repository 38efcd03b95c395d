// Search keys, directory walks and file lookups inside an open archive.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

namespace {

// The second byte equals ASCII backslash (0x5C), so a lookup that split on raw bytes would cut
// this character in two.
const std::string so = "\x83\x5C";      // ソ: a Shift-JIS second byte of 0x5C
const std::string hyou = "\x95\x5C";    // 表

// The search name is unitCount units of nameUnitSize bytes, and the string keeps the zero padding
// so that padding is compared too.
std::string keyName(const SearchKey& key) {
    return std::string(reinterpret_cast<const char*>(key.searchName), size_t{key.unitCount} * nameUnitSize);
}

// taken counts the bytes consumed, stopping before a separator. The name is upper-cased and
// zero-padded to whole four-byte units with room for at least one zero: "DATA" takes 8 bytes.
// byteSum adds the stored bytes: M+A+P+.+P+N+G = 77+65+80+46+80+78+71 = 497. Under charsets 0 and
// 1, the 0x61 after 0xB1 becomes 0x41. Under 2 to 4 it is kept, so there 0xB1 carries the next
// byte along.
TEST(SearchKey, LookupFormOfOneComponent) {
    struct Case {
        int32_t charset;
        std::string text;
        size_t taken;
        std::string searchName;
        uint16_t byteSum;
    };
    Case cases[] = {
        {1, "map.png", 7, std::string("MAP.PNG\0", 8), 497},
        {1, "DATA", 4, std::string("DATA\0\0\0\0", 8), 282},
        {1, "ab\\cd", 2, std::string("AB\0\0", 4), 'A' + 'B'},
        {1, "ab/cd", 2, std::string("AB\0\0", 4), 'A' + 'B'},
        {0, "\xB1\x61", 2, std::string("\xB1\x41\0\0", 4), 0xB1 + 0x41},
        {1, "\xB1\x61", 2, std::string("\xB1\x41\0\0", 4), 0xB1 + 0x41},
        {2, "\xB1\x61", 2, std::string("\xB1\x61\0\0", 4), 0xB1 + 0x61},
        {3, "\xB1\x61", 2, std::string("\xB1\x61\0\0", 4), 0xB1 + 0x61},
        {4, "\xB1\x61", 2, std::string("\xB1\x61\0\0", 4), 0xB1 + 0x61},
        {1, so + "a\\b", 3, so + std::string("A\0", 2), 0x83 + 0x5C + 'A'},
        {1, "\xE9", 1, std::string("\xE9\0\0\0", 4), 0xE9},  // lead byte before the end
        {1, "", 0, std::string("\0\0\0\0", 4), 0},
    };
    for (const Case& c : cases) {
        // The text alone in a buffer of its exact size: no read past it.
        std::unique_ptr<char[]> text(new char[c.text.size() + 1]);
        std::memcpy(text.get(), c.text.c_str(), c.text.size() + 1);
        SearchKey key;
        EXPECT_EQ(makeSearchKey(c.charset, text.get(), &key), c.taken) << c.text;
        EXPECT_EQ(keyName(key), c.searchName) << c.text;
        EXPECT_EQ(key.byteSum, c.byteSum) << c.text;
        EXPECT_EQ(key.unitCount, c.searchName.size() / 4) << c.text;
    }
    SearchKey key;
    // 1023 bytes fill 256 units. At 1024 bytes the whole text is still consumed, but unitCount is
    // 0.
    EXPECT_EQ(makeSearchKey(1, std::string(1023, 'a').c_str(), &key), 1023u);
    EXPECT_EQ(key.unitCount, 256);
    EXPECT_EQ(makeSearchKey(1, std::string(1024, 'a').c_str(), &key), 1024u);
    EXPECT_EQ(key.unitCount, 0);  // matches nothing
}

class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        // Each folder's first entry names it in firstName().
        ArchiveSource root = folderSource("", {
            fileSource("root.txt", bytesOf("root")),
            folderSource("A", {fileSource("a.txt", bytesOf("in A")),
                               folderSource("B", {fileSource("f.txt", bytesOf("in B"))})}),
            fileSource("A", bytesOf("file A")),
            folderSource(so, {fileSource(hyou + ".txt", bytesOf("hyou")),
                              fileSource("x1.txt", bytesOf("first")), fileSource("x2.txt", bytesOf("second"))}),
        });
        // Code page 932, so the two-byte names with 0x5C second bytes are read as whole
        // characters.
        image = writeArchive(root, {4, 932, false, true});
        // Rename x2.txt to X1.TXT in the search names: two entries alike.
        uint8_t key[archiveKeyLength];
        decipherWholeArchive(image, key);
        // Finds the search name "X2.TXT" (the end excludes the literal's zero). at[1] turns the
        // '2' into '1', and at[-2] is the low byte of the byteSum stored just before the name,
        // lowered by one to match the digit.
        auto at = std::search(image.begin(), image.end(), std::begin("X2.TXT"), std::end("X2.TXT") - 1);
        ASSERT_NE(at, image.end());
        at[1] = '1';
        at[-2] = uint8_t(at[-2] - 1);
        // The edit was made on deciphered bytes, so the archive is enciphered again before the
        // image is opened.
        encipherWholeArchive(image, key);
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
    }
    void TearDown() override { closeArchive(&reader); }

    // The stored name of the current directory's first entry identifies which directory is
    // current.
    std::string firstName() {
        ArchiveDirectoryRecord current = loadDirectoryRecord(reader.currentDirectory);
        ArchiveFileEntry first = loadFileEntry(&reader, reader.fileTable + current.firstEntryOffset);
        return reinterpret_cast<const char*>(loadNameRecord(&reader, first.nameOffset).storedName);
    }

    std::vector<uint8_t> image;
    ArchiveReader reader;
};

// Each case starts from the root, optionally moves to start, then walks path. A failed walk stays
// in the last directory it reached: "A\\.\\B" ends in A. "root.txt\\" fails because a file is no
// directory, and "a" reaches folder A regardless of case.
TEST_F(Lookup, DirectoryWalks) {
    struct Case {
        std::string start;
        std::string path;
        int result;
        std::string current;  // first entry's name of the directory reached
    };
    Case cases[] = {
        {"", ".", 0, "root.txt"},
        {"A", ".", 0, "a.txt"},
        {"A\\B", "\\", 0, "root.txt"},
        {"A\\B", "/", 0, "root.txt"},
        {"", "..", -1, "root.txt"},
        {"A\\B", "..", 0, "a.txt"},
        {"", "a", 0, "a.txt"},
        {"", "A\\B", 0, "f.txt"},
        {"", "a/b/", 0, "f.txt"},
        {"A\\B", "\\A", 0, "a.txt"},
        {"A", "B\\\\A", 0, "a.txt"},
        {"", "..\\A", -1, "root.txt"},
        {"", "A\\.\\B", -1, "a.txt"},
        {"", "A\\X\\B", -1, "a.txt"},
        {"", "root.txt\\", -1, "root.txt"},
        {"", so, 0, hyou + ".txt"},
        {"", so + "\\", 0, hyou + ".txt"},
    };
    for (const Case& c : cases) {
        reader.currentDirectory = reader.directoryTable;
        if (!c.start.empty()) {
            ASSERT_EQ(changeArchiveDirectory(&reader, c.start.c_str(), nullptr), 0);
        }
        EXPECT_EQ(changeArchiveDirectory(&reader, c.path.c_str(), nullptr), c.result) << c.path;
        EXPECT_EQ(firstName(), c.current) << c.path;
    }
    reader.currentDirectory = reader.directoryTable;
    SearchKey last;
    // last receives the search key of the component that failed, upper-cased: "x" becomes X.
    EXPECT_EQ(changeArchiveDirectory(&reader, "A\\x\\B", &last), -1);
    EXPECT_EQ(keyName(last), std::string("X\0\0\0", 4));
    reader.currentDirectory = reader.directoryTable;
}

// readArchivedFile must leave currentDirectory as it found it, whether or not the file is found. A
// path without a separator ("a") finds the root file A rather than folder A. Two entries now share
// the search name X1.TXT, and x1.txt's content, "first", is what comes back. A 1100-byte component
// is over the length limit, so its key matches nothing.
TEST_F(Lookup, FindsFilesAndRestoresTheCurrentDirectory) {
    struct Case {
        std::string start;
        std::string path;
        std::string content;
    };
    Case cases[] = {
        {"", "root.txt", "root"},
        {"", "ROOT.TXT", "root"},
        {"", "a", "file A"},
        {"", "A\\a.txt", "in A"},
        {"", "a/b/f.txt", "in B"},
        {"", "A\\B\\f.txt\\", "in B"},
        {"", "\\A\\a.txt", "in A"},
        {"A\\B", "f.txt", "in B"},
        {"A\\B", "\\root.txt", "root"},
        {"", so + "\\" + hyou + ".txt", "hyou"},
        {"", so + "\\x1.txt", "first"},
        {"", "A\\B", "<none>"},
        {"", "A\\X\\f.txt", "<none>"},
        {"", "root.txt\\f.txt", "<none>"},
        {"", "B\\f.txt", "<none>"},
        {"", ".", "<none>"},
        {"", "..", "<none>"},
        {"", "\\", "<none>"},
        {"", "", "<none>"},
        {"", std::string(1100, 'A'), "<none>"},
        {"", "A\\" + std::string(1100, 'A') + "\\f.txt", "<none>"},
    };
    for (const Case& c : cases) {
        reader.currentDirectory = reader.directoryTable;
        if (!c.start.empty()) {
            ASSERT_EQ(changeArchiveDirectory(&reader, c.start.c_str(), nullptr), 0);
        }
        const uint8_t* before = reader.currentDirectory;
        EXPECT_EQ(readArchivedFile(&reader, c.path), c.content) << c.path;
        // Compared as pointers, so this holds only if the reader returns to the very same
        // directory record.
        EXPECT_EQ(reader.currentDirectory, before) << c.path;
    }
    reader.currentDirectory = reader.directoryTable;
}

}  // namespace
