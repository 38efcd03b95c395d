// Damaged and hostile archives, from a file and from a memory image: each is
// refused with -1 and leaves nothing open or allocated, and the image as it
// was given. A packed file whose form disagrees with its entry opens but
// cannot be read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

namespace {

// The sample tree's plain layout: root (record 0) lists map.png, readme.txt,
// empty and sound; sound (16) lists n38.mp3 and cues; cues (32) lists
// sei.mp3.
struct Plain {
    std::vector<uint8_t>& bytes;
    ArchiveHeader header() const { return loadArchiveHeader(bytes.data()); }
    size_t entry(int index) const {
        ArchiveHeader h = header();
        return h.tableBlockStart + h.fileTableOffset + size_t(index) * fileEntrySize(h.version);
    }
    size_t directory(int index) const {
        ArchiveHeader h = header();
        return h.tableBlockStart + h.directoryTableOffset + size_t(index) * directoryRecordSize;
    }
    size_t name(int index) const { return header().tableBlockStart + loadU32(&bytes[entry(index)]); }
    size_t data(int index) const { return header().dataAreaStart + loadU32(&bytes[entry(index) + 32]); }
    void set(size_t at, uint32_t value) { storeU32(bytes, at, value); }
    uint32_t get(size_t at) const { return loadU32(&bytes[at]); }
};

enum Entry { MapPng, Readme, Empty, Sound, N38, Cues, Sei };
enum Directory { Root, SoundFolder, CuesFolder };

struct Damage {
    const char* what;
    uint16_t version;
    std::function<void(Plain&)> apply;  // on the plain archive, before it is keyed again
    std::function<void(std::vector<uint8_t>&)> cut;  // on the keyed archive
};

const Damage damages[] = {
    {"empty file", 4, nullptr, [](auto& a) { a.clear(); }},
    {"truncated header", 4, nullptr, [](auto& a) { a.resize(20); }},
    {"truncated table block", 4, nullptr, [](auto& a) { a.resize(40); }},
    {"version 6", 4, [](Plain& p) { p.bytes[2] = 6; }, nullptr},
    {"header under neither key", 4, [](Plain& p) { p.bytes[0] ^= 0x01; }, nullptr},
    {"table block past the end", 4, [](Plain& p) { p.set(4, p.get(4) + uint32_t(p.bytes.size())); }, nullptr},
    {"table block start past the end", 4, [](Plain& p) { p.set(12, uint32_t(p.bytes.size())); }, nullptr},
    {"file table past the table block", 4, [](Plain& p) { p.set(16, p.header().tableBlockSize + 1); }, nullptr},
    {"directory table past the table block", 5, [](Plain& p) { p.set(20, p.header().tableBlockSize - 8); }, nullptr},
    {"name offset past the name table", 4, [](Plain& p) { p.set(p.entry(Readme), p.header().fileTableOffset - 2); }, nullptr},
    {"name record running past the name table", 4,
     [](Plain& p) { p.bytes[p.name(Sei)] = 200; }, nullptr},
    {"stored name without its terminator", 4,
     [](Plain& p) { std::fill_n(p.bytes.begin() + long(p.name(Empty) + 4 + 8), 8, 'x'); }, nullptr},
    {"entry range past the file table", 4, [](Plain& p) { p.set(p.directory(Root) + 8, 1000); }, nullptr},
    {"first entry past the file table", 4,
     [](Plain& p) { p.set(p.directory(CuesFolder) + 12, p.header().directoryTableOffset - p.header().fileTableOffset); },
     nullptr},
    {"entries listed twice", 4, [](Plain& p) { p.set(p.directory(CuesFolder) + 12, 0); }, nullptr},
    {"directory offset past the directory table", 4, [](Plain& p) { p.set(p.entry(Cues) + 32, 1000); }, nullptr},
    {"directory record cut by the table's end", 4, [](Plain& p) { p.set(p.entry(Cues) + 32, 40); }, nullptr},
    {"parent offset past the directory table", 4, [](Plain& p) { p.set(p.directory(CuesFolder) + 4, 1000); }, nullptr},
    {"directory cycle through entries", 4, [](Plain& p) { p.set(p.entry(Cues) + 32, 0); }, nullptr},
    {"directory cycle through parents", 4,
     [](Plain& p) {
         p.set(p.directory(SoundFolder) + 4, 32);
         p.set(p.directory(CuesFolder) + 4, 16);
     },
     nullptr},
    {"directory its own parent", 5, [](Plain& p) { p.set(p.directory(CuesFolder) + 4, 32); }, nullptr},
    {"root with a parent", 4, [](Plain& p) { p.set(p.directory(Root) + 4, 16); }, nullptr},
    {"file data past the end", 4, [](Plain& p) { p.set(p.entry(MapPng) + 32, uint32_t(p.bytes.size())); }, nullptr},
    {"file size past the end", 4, [](Plain& p) { p.set(p.entry(MapPng) + 36, 3000 + uint32_t(p.bytes.size())); }, nullptr},
    {"packed size past the end", 4, [](Plain& p) { p.set(p.entry(Readme) + 40, uint32_t(p.bytes.size())); }, nullptr},
    {"data area past the end", 2, [](Plain& p) { p.set(8, 0xFFFFFF00); }, nullptr},
    {"key position at 2^31", 5, [](Plain& p) { p.set(p.entry(Readme) + 36, 0x7FFFFFF0); }, nullptr},
};

std::vector<uint8_t> damagedArchive(const Damage& damage) {
    std::vector<uint8_t> archive = writeArchive(sampleTree(), {damage.version});
    if (damage.apply) {
        uint8_t key[archiveKeyLength];
        decipherWholeArchive(archive, key);
        Plain plain{archive};
        damage.apply(plain);
        // Below version 5 the whole archive is keyed in one run. In version
        // 5 the files' runs would follow the damaged table: only the header
        // and the table block are keyed again, which is all an open reads.
        if (damage.version < 5) {
            encipherWholeArchive(archive, key);
        } else {
            ArchiveHeader header = loadArchiveHeader(archive.data());
            applyArchiveKey(archive.data() + 28, header.tableBlockSize, 0, key);
            applyArchiveKey(archive.data(), 28, 0, key);
        }
    }
    if (damage.cut) damage.cut(archive);
    return archive;
}

TEST(DamagedArchive, RefusedFromAFileWithNothingLeftOpen) {
    TemporaryFolder folder;
    for (const Damage& damage : damages) {
        auto path = folder.file("data.dat", damagedArchive(damage));
        int descriptors = openDescriptorCount();
        ArchiveReader reader;
        clearArchiveReader(&reader);
        EXPECT_EQ(openArchiveFile(&reader, path.u16string().c_str(), nullptr), -1) << damage.what;
        EXPECT_EQ(reader.archiveFile, nullptr) << damage.what;
        EXPECT_EQ(reader.tableBlock, nullptr) << damage.what;
        EXPECT_EQ(openDescriptorCount(), descriptors) << damage.what;
        closeArchive(&reader);
    }
}

TEST(DamagedArchive, RefusedFromAnImageLeftAsGiven) {
    for (const Damage& damage : damages) {
        std::vector<uint8_t> given = damagedArchive(damage);
        std::vector<uint8_t> image = given;
        ArchiveReader reader;
        clearArchiveReader(&reader);
        EXPECT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), -1) << damage.what;
        EXPECT_EQ(reader.image, nullptr) << damage.what;
        EXPECT_EQ(image, given) << damage.what;
    }
}

TEST(DamagedArchive, PackedFileDisagreeingWithItsEntryIsNotServed) {
    struct Case {
        const char* what;
        std::function<void(Plain&)> apply;
    };
    Case cases[] = {
        {"head announces another unpacked size", [](Plain& p) { ++p.bytes[p.data(Readme)]; }},
        {"head announces another packed size", [](Plain& p) { ++p.bytes[p.data(Readme) + 4]; }},
        {"entry and head agree, the codes end early",
         [](Plain& p) {
             p.set(p.entry(Readme) + 40, p.get(p.entry(Readme) + 40) - 6);
             p.set(p.data(Readme) + 4, p.get(p.data(Readme) + 4) - 6);
         }},
        {"a distance before the start", [](Plain& p) {
             size_t codes = p.data(Readme) + 9;
             uint8_t escape = p.bytes[codes - 1];
             p.bytes[codes] = escape;
             p.bytes[codes + 1] = escape == 0 ? 1 : 0;
         }},
    };
    TemporaryFolder folder;
    for (const Case& c : cases) {
        std::vector<uint8_t> archive = writeArchive(sampleTree(), {4});
        uint8_t key[archiveKeyLength];
        decipherWholeArchive(archive, key);
        Plain plain{archive};
        ASSERT_NE(plain.get(plain.entry(Readme) + 40), notPacked);
        c.apply(plain);
        encipherWholeArchive(archive, key);
        auto path = folder.file("data.dat", archive);
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveFile(&reader, path.u16string().c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(readArchivedFile(&reader, "readme.txt"), "<damaged>") << c.what;
        EXPECT_EQ(readArchivedFile(&reader, "sound\\n38.mp3"), std::string(5000, '*')) << c.what;
        closeArchive(&reader);
    }
}

}  // namespace
