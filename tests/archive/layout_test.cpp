// The stored layout pinned to docs/archive-format.md: a small archive as the
// writer makes it, byte for byte, and every field as the reader loads it.
// The writer and the reader share one description of the layout, so their
// round trips cannot see a field at the wrong offset; these bytes, written
// out field by field in the documented order, can.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

namespace {

struct Bytes {
    std::vector<uint8_t> bytes;
    Bytes& u8(uint8_t value) {
        bytes.push_back(value);
        return *this;
    }
    Bytes& u16(uint16_t value) { return u8(uint8_t(value)).u8(uint8_t(value >> 8)); }
    Bytes& u32(uint32_t value) { return u16(uint16_t(value)).u16(uint16_t(value >> 16)); }
    Bytes& u64(uint64_t value) { return u32(uint32_t(value)).u32(uint32_t(value >> 32)); }
    Bytes& text(const std::string& value) {
        bytes.insert(bytes.end(), value.begin(), value.end());
        return *this;
    }
};

constexpr uint64_t created = 0x01D9000000000000, written = 0x01DA000000000000;

// The root holds the file "data" ("x") and the folder "sub", which holds
// the file "a" ("yz"): three names, three entries, two directory records.
ArchiveSource smallTree() {
    return folderSource("", {fileSource("data", bytesOf("x")), folderSource("sub", {fileSource("a", bytesOf("yz"))})});
}

// The same archive deciphered, as the format's description lays it out.
std::vector<uint8_t> documentedBytes(uint16_t version) {
    const bool withCodePage = version >= 4, withPackedSize = version >= 2;
    const uint32_t headerSize = withCodePage ? 28 : 24, entrySize = withPackedSize ? 44 : 40;
    const uint32_t namesSize = 20 + 12 + 12, entriesSize = 3 * entrySize, directoriesSize = 2 * 16;
    const uint32_t tableBlockSize = namesSize + entriesSize + directoriesSize;
    Bytes b;
    b.u16(0x5844).u16(version).u32(tableBlockSize).u32(headerSize + tableBlockSize).u32(headerSize);
    b.u32(namesSize).u32(namesSize + entriesSize);
    if (withCodePage) b.u32(932);
    // Names: unitCount, byteSum, the search name, the name as written.
    b.u16(2).u16(282).text(std::string("DATA\0\0\0\0", 8)).text(std::string("data\0\0\0\0", 8));
    b.u16(1).u16('S' + 'U' + 'B').text(std::string("SUB\0", 4)).text(std::string("sub\0", 4));
    b.u16(1).u16('A').text(std::string("A\0\0\0", 4)).text(std::string("a\0\0\0", 4));
    // Entries: name, attributes, three times, data offset, size, packed size.
    auto entry = [&](uint32_t name, uint32_t attributes, uint64_t creation, uint64_t lastWrite, uint32_t data,
                     uint32_t size) {
        b.u32(name).u32(attributes).u64(creation).u64(0).u64(lastWrite).u32(data).u32(size);
        if (withPackedSize) b.u32(0xFFFFFFFF);
    };
    entry(0, 0x20, created, written, 0, 1);
    entry(20, 0x10, 0, 0, 16, 0);  // sub: its record in the directory table
    entry(32, 0x20, created, written, 1, 2);
    // Directories: own entry, parent, entry count, first entry.
    b.u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(2).u32(0);
    b.u32(entrySize).u32(0).u32(1).u32(2 * entrySize);
    b.text("xyz");
    return b.bytes;
}

TEST(ArchiveLayout, TheWriterWritesTheDocumentedBytes) {
    for (uint16_t version : {uint16_t{1}, uint16_t{4}}) {
        std::vector<uint8_t> archive = writeArchive(smallTree(), {version});
        uint8_t key[archiveKeyLength];
        makeArchiveKey(nullptr, key);
        // Below version 5 every byte is keyed by its offset.
        applyArchiveKey(archive.data(), uint32_t(archive.size()), 0, key);
        EXPECT_EQ(archive, documentedBytes(version)) << "version " << version;
    }
}

TEST(ArchiveLayout, TheReaderLoadsEveryDocumentedField) {
    for (uint16_t version : {uint16_t{1}, uint16_t{4}}) {
        SCOPED_TRACE(version);
        std::vector<uint8_t> image = documentedBytes(version);
        uint8_t key[archiveKeyLength];
        makeArchiveKey(nullptr, key);
        applyArchiveKey(image.data(), uint32_t(image.size()), 0, key);
        ArchiveReader reader{};
        ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
        const uint32_t entrySize = version >= 2 ? 44 : 40;

        const ArchiveHeader& header = reader.header;
        EXPECT_EQ(header.magic, 0x5844);
        EXPECT_EQ(header.version, version);
        EXPECT_EQ(header.tableBlockSize, 44 + 3 * entrySize + 32);
        EXPECT_EQ(header.dataAreaStart, header.tableBlockStart + header.tableBlockSize);
        EXPECT_EQ(header.tableBlockStart, version >= 4 ? 28u : 24u);
        EXPECT_EQ(header.fileTableOffset, 44u);
        EXPECT_EQ(header.directoryTableOffset, 44 + 3 * entrySize);
        EXPECT_EQ(header.codePage, version >= 4 ? 932u : 0u);

        ArchiveDirectoryRecord root = loadDirectoryRecord(reader.directoryTable);
        EXPECT_EQ(root.entryOffset, noParent);
        EXPECT_EQ(root.parentOffset, noParent);
        EXPECT_EQ(root.entryCount, 2u);
        EXPECT_EQ(root.firstEntryOffset, 0u);
        ArchiveDirectoryRecord sub = loadDirectoryRecord(reader.directoryTable + 16);
        EXPECT_EQ(sub.entryOffset, entrySize);
        EXPECT_EQ(sub.parentOffset, 0u);
        EXPECT_EQ(sub.entryCount, 1u);
        EXPECT_EQ(sub.firstEntryOffset, 2 * entrySize);

        const uint8_t* stored = findFileEntry(&reader, "sub\\a");
        ASSERT_EQ(stored, reader.fileTable + 2 * entrySize);
        ArchiveFileEntry a = loadFileEntry(&reader, stored);
        EXPECT_EQ(a.nameOffset, 32u);
        EXPECT_EQ(a.attributes, 0x20u);
        EXPECT_EQ(a.creationTime, created);
        EXPECT_EQ(a.lastAccessTime, 0u);
        EXPECT_EQ(a.lastWriteTime, written);
        EXPECT_EQ(a.dataOffset, 1u);
        EXPECT_EQ(a.size, 2u);
        EXPECT_EQ(a.packedSize, notPacked);
        ArchiveNameRecord name = loadNameRecord(&reader, a.nameOffset);
        EXPECT_EQ(name.unitCount, 1);
        EXPECT_EQ(name.byteSum, 'A');
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.searchName), 4), std::string("A\0\0\0", 4));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.storedName), 4), std::string("a\0\0\0", 4));
        EXPECT_EQ(readArchivedFile(&reader, "sub\\a"), "yz");
        EXPECT_EQ(readArchivedFile(&reader, "data"), "x");
        closeArchive(&reader);
    }
}

}  // namespace
