// Memory-image mode: the caller's buffer deciphered in place while open and
// restored byte for byte at close.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"
#include "tools/archive/packer.h"

namespace {

// For each version 0 through 5 and both keys, an image is opened, read and reset. The buffer must
// then equal the bytes written, and the record must match a value-initialised one, so a reset
// record starts from the same state as a fresh one.
TEST(ArchiveImage, RestoredByteForByteAtClose) {
    for (uint16_t version = 0; version <= 5; ++version) {
        for (bool secondKey : {false, true}) {
            // given stays untouched as the reference, and image is the buffer that the reader
            // deciphers in place.
            const std::vector<uint8_t> given = writeArchive(sampleTree(), {version, 932, secondKey, true});
            std::vector<uint8_t> image = given;
            ArchiveReader reader;
            clearArchiveReader(&reader);
            ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0) << version;
            // The reader works on the caller's own buffer: archiveImage hands back that same
            // pointer.
            EXPECT_EQ(archiveImage(&reader), image.data());
            // A backslash path reaches the 5000-byte file of the sample tree, read from the
            // deciphered buffer.
            EXPECT_EQ(readArchivedFile(&reader, "sound\\n38.mp3"), std::string(5000, '*')) << version;
            EXPECT_EQ(resetArchiveReader(&reader), 0);
            EXPECT_EQ(image, given) << version << (secondKey ? " second key" : "");
            ArchiveReader zero{};
            EXPECT_EQ(std::memcmp(&reader, &zero, sizeof zero), 0);
        }
    }
}

// Version 5 deciphers only part of the buffer while open: the header bytes stay as written, while
// the table block and the stored files become plain.
TEST(ArchiveImage, VersionFiveKeepsItsHeaderEncipheredWhileOpen) {
    const std::vector<uint8_t> given = writeArchive(sampleTree(), {5});
    std::vector<uint8_t> image = given;
    ArchiveReader reader;
    clearArchiveReader(&reader);
    ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
    // The first archiveHeaderSize(5) bytes compare equal to given, so the header was left
    // enciphered.
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + archiveHeaderSize(5), given.begin()));
    // map.png's unitCount, plain
    EXPECT_EQ(image[reader.header.tableBlockStart + nameRecordLayout::unitCount], 2);
    uint32_t position = 0, size = 0;
    // A forward slash works as a separator here, like the backslash in the test above.
    ASSERT_EQ(locateArchiveFile(&reader, "sound/n38.mp3", &position, &size), 0);
    // A packed file lies where it is, as its plain packed form.
    EXPECT_EQ(size, 5000u);
    // The first four stored bytes read as the little-endian 5000, so the packed head is readable
    // without a key and the reported size is the plain size.
    EXPECT_EQ(loadU32(&image[position]), 5000u);
    ASSERT_EQ(locateArchiveFile(&reader, "MAP.PNG", &position, &size), 0);
    // A lambda, so each check reads the buffer as it is at that moment.
    auto mapBytes = [&] { return std::vector<uint8_t>(image.begin() + position, image.begin() + position + size); };
    const std::vector<uint8_t> plainMap = mapBytes();
    // map.png is the sample tree's first child, and its stored bytes equal its source content
    // while open.
    EXPECT_EQ(plainMap, sampleTree().children[0].content);
    EXPECT_EQ(decipherImageFiles(&reader, reader.directoryTable), 0);  // files keyed again
    EXPECT_NE(mapBytes(), plainMap);
    // A second call gives back the plain bytes, so the call is its own inverse.
    EXPECT_EQ(decipherImageFiles(&reader, reader.directoryTable), 0);
    EXPECT_EQ(mapBytes(), plainMap);
    closeArchive(&reader);
    // closeArchive restores the buffer too, here after two extra passes of decipherImageFiles.
    EXPECT_EQ(image, given);
}

// position and size are preset to 7 as sentinels: a failed lookup must leave both outputs
// untouched.
TEST(ArchiveImage, LocatesFilesByDataOffset) {
    std::vector<uint8_t> image = writeArchive(sampleTree(), {3});
    ArchiveReader reader;
    clearArchiveReader(&reader);
    ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
    ArchiveFileEntry readme = loadFileEntry(&reader, findFileEntry(&reader, "readme.txt"));
    uint32_t position = 7, size = 7;
    ASSERT_EQ(locateArchiveFile(&reader, "readme.txt", &position, &size), 0);
    // The position is absolute within the image: the data area's start plus the entry's
    // dataOffset.
    EXPECT_EQ(position, reader.header.dataAreaStart + readme.dataOffset);
    EXPECT_EQ(size, readme.size);
    position = size = 7;
    EXPECT_EQ(locateArchiveFile(&reader, "missing.txt", &position, &size), -1);
    EXPECT_EQ(position, 7u);
    EXPECT_EQ(size, 7u);
    // A folder name is no file, and null output pointers are accepted on that path.
    EXPECT_EQ(locateArchiveFile(&reader, "sound", nullptr, nullptr), -1);
    // A record that is already open refuses a second open.
    EXPECT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), -1);  // in use
    resetArchiveReader(&reader);
}

// An empty file stored packed (as another writer may store it: a 9-byte
// head and no codes) reads as 0 bytes from a memory image, which leaves its
// stored bytes enciphered, as it does from the file.
TEST(ArchiveImage, AnEmptyPackedFileReadsAsFromTheFile) {
    for (uint16_t version : {uint16_t{4}, uint16_t{5}}) {
        std::vector<uint8_t> archive = writeArchive(folderSource("", {fileSource("empty", {}),
                                                                      fileSource("after", bytesOf("x"))}),
                                                    {version, 932, false, true});
        uint8_t key[archiveKeyLength];
        // The key comes back so that the edited archive can be enciphered again with the same key.
        decipherWholeArchive(archive, key);
        ArchiveHeader header = loadArchiveHeader(archive.data());
        const uint32_t packedForm = uint32_t(archive.size());
        // The packed form is appended past the archive's last byte, so no existing data moves.
        archive.resize(packedForm + packedHeadSize);
        putPackedHead(&archive[packedForm], 0, packedHeadSize, 0xFE);  // 0 bytes, 9 packed
        // The first entry is "empty": its data offset and its packed size.
        size_t entry = header.tableBlockStart + header.fileTableOffset;
        // The entry's dataOffset counts from the data area's start, hence the subtraction.
        storeU32(archive, entry + fileEntryLayout::dataOffset, packedForm - header.dataAreaStart);
        storeU32(archive, entry + fileEntryLayout::packedSize, packedHeadSize);
        encipherWholeArchive(archive, key);

        TemporaryFolder folder;
        ArchiveReader reader{};
        ASSERT_EQ(openArchiveFile(&reader, folder.file("data.dat", archive).u16string().c_str(), nullptr), 0);
        // This checks that the edit took: the reader now counts "empty" as packed.
        ASSERT_TRUE(isPackedEntry(loadFileEntry(&reader, findFileEntry(&reader, "empty"))));
        EXPECT_EQ(readArchivedFile(&reader, "empty"), "") << version;
        closeArchive(&reader);

        std::vector<uint8_t> image = archive;
        ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
        EXPECT_EQ(readArchivedFile(&reader, "empty"), "") << version;
        // The file stored after it still reads, so reading the empty packed file left its
        // neighbour intact.
        EXPECT_EQ(readArchivedFile(&reader, "after"), "x") << version;
        closeArchive(&reader);
        // Close restores even this hand-edited archive byte for byte.
        EXPECT_EQ(image, archive);
    }
}

// The version field is patched to 6 in the deciphered header and enciphered again with the
// archive's own key.
TEST(ArchiveImage, VersionSixRefusedAndTheRecordReusable) {
    std::vector<uint8_t> good = writeArchive(sampleTree(), {4});
    std::vector<uint8_t> six = good;
    uint8_t key[archiveKeyLength];
    decipherWholeArchive(six, key);
    six[headerLayout::version] = 6;
    encipherWholeArchive(six, key);
    const std::vector<uint8_t> given = six;
    ArchiveReader reader;
    clearArchiveReader(&reader);
    // The refusal leaves the buffer unchanged, and the same record opens a good archive next
    // without being cleared again.
    EXPECT_EQ(openArchiveImage(&reader, six.data(), uint32_t(six.size()), nullptr), -1);
    EXPECT_EQ(six, given);
    EXPECT_EQ(openArchiveImage(&reader, good.data(), uint32_t(good.size()), nullptr), 0);
    resetArchiveReader(&reader);
}

}  // namespace
