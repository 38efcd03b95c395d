// Damaged and hostile archives, from a file and from a memory image: each is
// refused with -1 and the reason of the one check it fails, and leaves
// nothing open or allocated, and the image as it was given. A packed file
// whose form disagrees with its entry opens but cannot be read.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace H = headerLayout;
namespace E = fileEntryLayout;
namespace D = directoryRecordLayout;
namespace N = nameRecordLayout;
namespace P = packedHeadLayout;

// The sample tree's plain layout: root (record 0) lists map.png, readme.txt,
// empty and sound; sound (record 1) lists n38.mp3 and cues; cues (record 2)
// lists sei.mp3.
enum Entry { MapPng, Readme, Empty, Sound, N38, Cues, Sei };
// These are the directory records in table order. record() turns one into its offset, so
// CuesFolder sits at 2 × directoryRecordSize.
enum Directory { Root, SoundFolder, CuesFolder };

// A directory record's offset in the directory table.
uint32_t record(Directory index) { return uint32_t(index) * directoryRecordSize; }

// Offsets in the whole archive.
struct Plain {
    // This is a reference to the caller's archive, which must already be deciphered; every change
    // a damage makes lands in that vector.
    std::vector<uint8_t>& bytes;
    // Each helper reloads the header from the bytes, so offsets follow any header field that a
    // damage has already rewritten.
    ArchiveHeader header() const { return loadArchiveHeader(bytes.data()); }
    // This gives the offset of the file entry numbered by Entry. Entries are
    // fileEntrySize(version) apart, counted from the file table's start in the table block, so
    // Readme is one entry size past MapPng.
    size_t entry(int index) const {
        ArchiveHeader h = header();
        return h.tableBlockStart + h.fileTableOffset + size_t(index) * fileEntrySize(h.version);
    }
    size_t directory(Directory index) const {
        ArchiveHeader h = header();
        return h.tableBlockStart + h.directoryTableOffset + record(index);
    }
    // An entry's name offset counts from the table block's start.
    size_t name(int index) const { return header().tableBlockStart + get(entry(index) + E::nameOffset); }
    // A name's width in bytes is its unit count times nameUnitSize.
    size_t nameWidth(int index) const { return size_t{loadU16(&bytes[name(index) + N::unitCount])} * nameUnitSize; }
    // The stored name follows the search name, which takes nameWidth bytes.
    size_t storedName(int index) const { return name(index) + N::searchName + nameWidth(index); }
    // An entry's data offset counts from the start of the data area.
    size_t data(int index) const { return header().dataAreaStart + get(entry(index) + E::dataOffset); }
    void set(size_t at, uint32_t value) { storeU32(bytes, at, value); }
    uint32_t get(size_t at) const { return loadU32(&bytes[at]); }
};

// A damage that only a memory image refuses: a version 5 image deciphers
// each file in place, which a file never does.
enum Refused { FromBoth, FromAnImageOnly };

// One damaged sample archive, and the single refusal an open must give for it.
struct Damage {
    const char* what;
    // The archive version the sample tree is written in.
    uint16_t version;
    ArchiveRefusal reason;
    std::function<void(Plain&)> apply;  // on the plain archive, before it is keyed again
    std::function<void(std::vector<uint8_t>&)> cut;  // on the keyed archive
    // FromAnImageOnly marks the damages that an open from a file accepts.
    Refused refused = FromBoth;
};

using R = ArchiveRefusal;

// Every case uses either apply or cut, never both. The first four cases shorten the keyed bytes,
// and the rest rewrite fields of the plain archive.
const Damage damages[] = {
    {"empty file", 4, R::TooShortForHeader, nullptr, [](auto& a) { a.clear(); }},
    {"shorter than the magic and version", 4, R::TooShortForHeader, nullptr,
     [](auto& a) { a.resize(keyProbeSize - 1); }},
    {"truncated header", 4, R::TooShortForHeader, nullptr, [](auto& a) { a.resize(longestHeaderSize - 8); }},
    {"truncated table block", 4, R::TableBlockPastEnd, nullptr, [](auto& a) { a.resize(longestHeaderSize + 12); }},
    {"version 6", 4, R::UnknownVersion, [](Plain& p) { p.bytes[H::version] = 6; }, nullptr},
    {"header under neither key", 4, R::NoSignature, [](Plain& p) { p.bytes[H::magic] ^= 0x01; }, nullptr},
    {"table block past the end", 4, R::TableBlockPastEnd,
     [](Plain& p) { p.set(H::tableBlockSize, p.get(H::tableBlockSize) + uint32_t(p.bytes.size())); }, nullptr},
    {"table block start past the end", 4, R::TableBlockPastEnd,
     [](Plain& p) { p.set(H::tableBlockStart, uint32_t(p.bytes.size())); }, nullptr},
    {"file table past the table block", 4, R::TableOffsetPastBlock,
     [](Plain& p) { p.set(H::fileTableOffset, p.header().tableBlockSize + 1); }, nullptr},
    {"directory table too short for the root", 5, R::RootOutside,
     [](Plain& p) { p.set(H::directoryTableOffset, p.header().tableBlockSize - directoryRecordSize / 2); }, nullptr},
    {"name offset past the name table", 4, R::NameRecordOutside,
     [](Plain& p) { p.set(p.entry(Readme) + E::nameOffset, p.header().fileTableOffset - 2); }, nullptr},
    {"name record running past the name table", 4, R::NameRecordOutside,
     [](Plain& p) { p.bytes[p.name(Sei) + N::unitCount] = 200; }, nullptr},
    {"stored name without its terminator", 4, R::NameUnterminated,
     [](Plain& p) { std::fill_n(p.bytes.begin() + long(p.storedName(Empty)), p.nameWidth(Empty), 'x'); }, nullptr},
    {"entry range past the file table", 4, R::EntriesOutside,
     [](Plain& p) { p.set(p.directory(Root) + D::entryCount, 1000); }, nullptr},
    {"first entry past the file table", 4, R::EntriesOutside,
     [](Plain& p) {
         // This is the distance from the file table to the directory table, which puts the cues
         // folder's first entry where the directory table starts.
         p.set(p.directory(CuesFolder) + D::firstEntryOffset,
               p.header().directoryTableOffset - p.header().fileTableOffset);
     },
     nullptr},
    {"entries listed twice", 4, R::EntryListedTwice,
     [](Plain& p) { p.set(p.directory(CuesFolder) + D::firstEntryOffset, 0); }, nullptr},
    {"directory offset past the directory table", 4, R::DirectoryRecordOutside,
     [](Plain& p) { p.set(p.entry(Cues) + E::dataOffset, 1000); }, nullptr},
    {"directory record cut by the table's end", 4, R::DirectoryRecordOutside,
     [](Plain& p) { p.set(p.entry(Cues) + E::dataOffset, record(CuesFolder) + directoryRecordSize / 2); }, nullptr},
    {"parent offset past the directory table", 4, R::ParentOutside,
     [](Plain& p) { p.set(p.directory(CuesFolder) + D::parentOffset, 1000); }, nullptr},
    {"parent not a directory of the tree", 4, R::ParentNotInTree,
     [](Plain& p) { p.set(p.directory(CuesFolder) + D::parentOffset, record(Root) + directoryRecordSize / 2); },
     nullptr},
    {"directory cycle through entries", 4, R::DirectoryReachedTwice,
     [](Plain& p) { p.set(p.entry(Cues) + E::dataOffset, record(Root)); }, nullptr},
    {"directory cycle through parents", 4, R::OwnAncestor,
     [](Plain& p) {
         // Sound and cues name each other as parent, a cycle that never reaches the root.
         p.set(p.directory(SoundFolder) + D::parentOffset, record(CuesFolder));
         p.set(p.directory(CuesFolder) + D::parentOffset, record(SoundFolder));
     },
     nullptr},
    {"directory its own parent", 5, R::OwnAncestor,
     [](Plain& p) { p.set(p.directory(CuesFolder) + D::parentOffset, record(CuesFolder)); }, nullptr},
    {"root with a parent", 4, R::OwnAncestor,
     [](Plain& p) { p.set(p.directory(Root) + D::parentOffset, record(SoundFolder)); }, nullptr},
    {"file data past the end", 4, R::FileDataPastEnd,
     [](Plain& p) { p.set(p.entry(MapPng) + E::dataOffset, uint32_t(p.bytes.size())); }, nullptr},
    {"file size past the end", 4, R::FileDataPastEnd,
     [](Plain& p) { p.set(p.entry(MapPng) + E::size, 3000 + uint32_t(p.bytes.size())); }, nullptr},
    {"packed size past the end", 4, R::FileDataPastEnd,
     [](Plain& p) { p.set(p.entry(Readme) + E::packedSize, uint32_t(p.bytes.size())); }, nullptr},
    {"data area past the end", 2, R::FileDataPastEnd, [](Plain& p) { p.set(H::dataAreaStart, 0xFFFFFF00); }, nullptr},
    {"key position at 2^31", 5, R::FileKeyRange, [](Plain& p) { p.set(p.entry(Readme) + E::size, 0x7FFFFFF0); },
     nullptr},
    {"file data inside the table block", 5, R::FileDataInTableBlock,
     [](Plain& p) { p.set(H::dataAreaStart, p.header().tableBlockStart); }, nullptr, FromAnImageOnly},
    {"two files on the same bytes", 5, R::FilesShareBytes,
     [](Plain& p) { p.set(p.entry(Readme) + E::dataOffset, p.get(p.entry(MapPng) + E::dataOffset)); }, nullptr,
     FromAnImageOnly},
};

// Writes the sample tree in the damage's version, then applies the damage to the plain bytes or
// cuts the keyed ones.
std::vector<uint8_t> damagedArchive(const Damage& damage) {
    std::vector<uint8_t> archive = writeArchive(sampleTree(), {damage.version});
    if (damage.apply) {
        uint8_t key[archiveKeyLength];
        // Turns the archive plain and fills key with the key it was under, which the re-keying
        // below reuses.
        decipherWholeArchive(archive, key);
        Plain plain{archive};
        damage.apply(plain);
        // Below version 5 the whole archive is keyed in one run. In version
        // 5 the files' runs would follow the damaged table: only the header
        // and the table block (which the writer puts right behind it) are
        // keyed again, which is all an open reads.
        if (damage.version < 5) {
            encipherWholeArchive(archive, key);
        } else {
            // The header is read here while it is still plain; if it were keyed first, its sizes
            // would be read from cipher bytes.
            ArchiveHeader header = loadArchiveHeader(archive.data());
            const uint32_t headerSize = archiveHeaderSize(damage.version);
            // Each of the two runs is keyed from position 0, the table block first and then the
            // header.
            applyArchiveKey(archive.data() + headerSize, header.tableBlockSize, 0, key);
            applyArchiveKey(archive.data(), headerSize, 0, key);
        }
    }
    // Cuts work on the keyed archive, so a truncated file holds just what an open reads from disk.
    if (damage.cut) damage.cut(archive);
    return archive;
}

// Opens each damaged archive from a file, then checks the refusal, the checker's answer, and that
// no descriptor or buffer is left behind.
TEST(DamagedArchive, RefusedFromAFileWithNothingLeftOpen) {
    TemporaryFolder folder;
    for (const Damage& damage : damages) {
        // data.dat is rewritten in the same folder for each case.
        auto path = folder.file("data.dat", damagedArchive(damage));
        int descriptors = openDescriptorCount();
        ArchiveReader reader;
        clearArchiveReader(&reader);
        // RecordInUse is a value no case expects, so the checks show that the call wrote refusal,
        // None included.
        ArchiveRefusal refusal = ArchiveRefusal::RecordInUse;
        int opened = openArchiveFile(&reader, path.u16string().c_str(), nullptr, &refusal);
        closeArchive(&reader);
        // A version 5 image deciphers each file in place. From a file, these damages open with 0
        // and report None.
        if (damage.refused == FromAnImageOnly) {
            EXPECT_EQ(opened, 0) << damage.what;
            EXPECT_EQ(refusal, ArchiveRefusal::None) << damage.what;
            continue;
        }
        EXPECT_EQ(opened, -1) << damage.what;
        EXPECT_EQ(refusal, damage.reason) << damage.what;
        // checkArchiveFile must name the same reason without needing a reader.
        EXPECT_EQ(checkArchiveFile(path.u16string().c_str()), damage.reason) << damage.what;
        EXPECT_EQ(reader.archiveFile, nullptr) << damage.what;
        EXPECT_EQ(reader.tableBlock, nullptr) << damage.what;
        // Descriptors are counted after closeArchive, so a refused open must not leave the archive
        // file open.
        EXPECT_EQ(openDescriptorCount(), descriptors) << damage.what;
    }
}

// Opens each damaged archive as a memory image, with every case refused, and compares the image
// with a copy taken before the open.
TEST(DamagedArchive, RefusedFromAnImageLeftAsGiven) {
    for (const Damage& damage : damages) {
        std::vector<uint8_t> given = damagedArchive(damage);
        std::vector<uint8_t> image = given;
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ArchiveRefusal refusal = ArchiveRefusal::None;
        EXPECT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr, &refusal), -1)
            << damage.what;
        EXPECT_EQ(refusal, damage.reason) << damage.what;
        EXPECT_EQ(reader.image, nullptr) << damage.what;
        // Even a version 5 image, which is deciphered in place when it opens, must come back byte
        // for byte as it was given.
        EXPECT_EQ(image, given) << damage.what;
    }
}

// A mapping of more than 2 GiB that costs only the pages written: the
// archive at its start, nothing behind it.
struct HugeImage {
    // This is one page past 2^31 bytes, so the size still fits in the uint32_t that the open
    // takes.
    static constexpr size_t size = (size_t{1} << 31) + 4096;
    uint8_t* bytes;
    explicit HugeImage(const std::vector<uint8_t>& archive) {
        // An anonymous private mapping with MAP_NORESERVE commits only the pages that are written,
        // here the archive's.
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        // With no mapping, bytes stays null and the cases that use it return None, which the
        // loop's check reports as a mismatch.
        bytes = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
        if (bytes != nullptr) std::copy(archive.begin(), archive.end(), bytes);
    }
    ~HugeImage() {
        if (bytes != nullptr) munmap(bytes, size);
    }
};

// The refusals that no damage to an archive's bytes brings: the call, the
// file around the archive, the machine, and sizes past 2 GiB.
TEST(DamagedArchive, RefusalsOfTheCallTheFileAndTheMachine) {
    TemporaryFolder folder;
    const std::vector<uint8_t> sample = writeArchive(sampleTree(), {4});
    const std::u16string path = folder.file("data.dat", sample).u16string();
    // Runs a file open that is expected to fail, and checks that the reader holds no file and no
    // table block.
    auto fromFile = [](const char16_t* path) {
        ArchiveReader reader{};
        ArchiveRefusal refusal = ArchiveRefusal::None;
        EXPECT_EQ(openArchiveFile(&reader, path, nullptr, &refusal), -1);
        EXPECT_EQ(reader.archiveFile, nullptr);
        EXPECT_EQ(reader.tableBlock, nullptr);
        closeArchive(&reader);
        return refusal;
    };
    auto fromImage = [](uint8_t* image, uint32_t size) {
        ArchiveReader reader{};
        ArchiveRefusal refusal = ArchiveRefusal::None;
        EXPECT_EQ(openArchiveImage(&reader, image, size, nullptr, &refusal), -1);
        EXPECT_EQ(reader.image, nullptr);
        return refusal;
    };
    // Installs the failing plain calls for one open only, then resets them so that later cases use
    // the real calls.
    auto withPlainCalls = [](const PlainCalls& failing, const std::function<ArchiveRefusal()>& open) {
        plainCalls = failing;
        ArchiveRefusal refusal = open();
        resetPlainCalls();
        return refusal;
    };
    struct Case {
        const char* what;
        ArchiveRefusal reason;
        std::function<ArchiveRefusal()> open;
    };
    const Case cases[] = {
        {"a record in use, from a file", R::RecordInUse,
         [&] {
             // The first open succeeds. The second, into the same reader, is refused, and the
             // first archive stays open.
             ArchiveReader reader{};
             EXPECT_EQ(openArchiveFile(&reader, path.c_str(), nullptr), 0);
             ArchiveRefusal refusal = ArchiveRefusal::None;
             EXPECT_EQ(openArchiveFile(&reader, path.c_str(), nullptr, &refusal), -1);
             EXPECT_NE(reader.archiveFile, nullptr);
             closeArchive(&reader);
             return refusal;
         }},
        {"a record in use, from an image", R::RecordInUse,
         [&] {
             // Two copies are made so that the second open is given a different image; the reader
             // must keep pointing at the first.
             std::vector<uint8_t> image = sample, other = sample;
             ArchiveReader reader{};
             EXPECT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
             ArchiveRefusal refusal = ArchiveRefusal::None;
             EXPECT_EQ(openArchiveImage(&reader, other.data(), uint32_t(other.size()), nullptr, &refusal), -1);
             EXPECT_EQ(reader.image, image.data());
             closeArchive(&reader);
             return refusal;
         }},
        {"no path", R::BadPath, [&] { return fromFile(nullptr); }},
        {"a path of 1024 characters", R::BadPath, [&] { return fromFile(std::u16string(1024, u'a').c_str()); }},
        {"no such file", R::CannotOpenFile, [&] { return fromFile((folder.path / "missing.dat").u16string().c_str()); }},
        {"the file's length cannot be read", R::CannotReadFile,
         [&] { return withPlainCalls({.failIdentify = 1}, [&] { return fromFile(path.c_str()); }); }},
        {"a file of 2 GiB", R::FileTooLarge,
         [&] {
             auto big = folder.file("big.dat", sample);
             // The file is extended to exactly 2^31 bytes, with the sample at its start and zeros
             // behind it.
             std::filesystem::resize_file(big, uint64_t{1} << 31);
             return fromFile(big.u16string().c_str());
         }},
        {"no memory for the table block", R::NoMemory,
         [&] { return withPlainCalls({.failAllocation = 1}, [&] { return fromFile(path.c_str()); }); }},
        {"the table block cannot be read", R::TableBlockShortRead,
         [&] { return withPlainCalls({.failSeek = 1}, [&] { return fromFile(path.c_str()); }); }},
        {"no image", R::NoImage, [&] { return fromImage(nullptr, uint32_t(sample.size())); }},
        {"an image over 2 GiB below version 5", R::ImageTooLarge,
         [&] {
             HugeImage huge(sample);
             if (huge.bytes == nullptr) return R::None;
             // This is a version 4 image one page over 2 GiB; the check after the open shows the
             // refusal left the archive bytes untouched.
             ArchiveRefusal refusal = fromImage(huge.bytes, uint32_t(HugeImage::size));
             EXPECT_TRUE(std::equal(sample.begin(), sample.end(), huge.bytes));
             return refusal;
         }},
        {"a table block keyed past 2^31", R::TableBlockKeyRange,
         [&] {
             std::vector<uint8_t> moved = sample;
             uint8_t key[archiveKeyLength];
             decipherWholeArchive(moved, key);
             // Only the header is read before the refusal, so only the
             // header is keyed again.
             storeU32(moved, H::tableBlockStart, 0x7FFFFFF0);
             applyArchiveKey(moved.data(), archiveHeaderSize(4), 0, key);
             // The huge image keeps a table block starting at 0x7FFFFFF0 (2^31 − 16) within its
             // bounds, which a sample-sized image would not.
             HugeImage huge(moved);
             if (huge.bytes == nullptr) return R::None;
             return fromImage(huge.bytes, uint32_t(HugeImage::size));
         }},
    };
    // Each lambda runs its own open and cleanup, so the cases share no reader.
    for (const Case& c : cases) EXPECT_EQ(c.open(), c.reason) << c.what;
}

// A person tells the reasons apart by their phrases alone.
TEST(DamagedArchive, EachReasonHasAPhraseOfItsOwn) {
    std::set<std::string> phrases;
    // Walks every value from 0 through FilesShareBytes, the range this test takes as the whole
    // enum.
    for (int value = 0; value <= int(R::FilesShareBytes); ++value) {
        std::string phrase = describeArchiveRefusal(ArchiveRefusal(value));
        // Each phrase must be over three characters long, start in lowercase and have no final
        // period.
        EXPECT_TRUE(phrase.size() > 3 && std::islower(uint8_t(phrase[0])) && phrase.back() != '.') << phrase;
        // insert returns false for a phrase already seen, so two reasons sharing one phrase fail
        // here.
        EXPECT_TRUE(phrases.insert(phrase).second) << phrase;
    }
    // A value past the last reason must not be described with any reason's phrase.
    EXPECT_EQ(phrases.count(describeArchiveRefusal(ArchiveRefusal(int(R::FilesShareBytes) + 1))), 0u);
}

// Damages the packed form of readme.txt in a version 4 archive. The archive still opens,
// readme.txt reads as damaged, and n38.mp3 still reads in full.
TEST(DamagedArchive, PackedFileDisagreeingWithItsEntryIsNotServed) {
    struct Case {
        const char* what;
        std::function<void(Plain&)> apply;
    };
    Case cases[] = {
        {"head announces another unpacked size", [](Plain& p) { ++p.bytes[p.data(Readme) + P::unpackedSize]; }},
        {"head announces another packed size", [](Plain& p) { ++p.bytes[p.data(Readme) + P::packedSize]; }},
        {"entry and head agree, the codes end early",
         [](Plain& p) {
             // Entry and head both lose 6 bytes of packed size, so they still agree, but the codes
             // are cut short.
             p.set(p.entry(Readme) + E::packedSize, p.get(p.entry(Readme) + E::packedSize) - 6);
             p.set(p.data(Readme) + P::packedSize, p.get(p.data(Readme) + P::packedSize) - 6);
         }},
        {"a distance before the start", [](Plain& p) {
             // The codes start right after the packed head.
             size_t codes = p.data(Readme) + packedHeadSize;
             uint8_t escape = p.bytes[p.data(Readme) + P::escapeByte];
             // The codes now start with the escape byte and a byte that differs from it, so
             // decoding meets a distance before there is any output.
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
        // Readme must be stored packed, or these damages would reach no packed head.
        ASSERT_NE(plain.get(plain.entry(Readme) + E::packedSize), notPacked);
        c.apply(plain);
        // Version 4 keys the whole archive in one run, so the whole archive is keyed again.
        encipherWholeArchive(archive, key);
        auto path = folder.file("data.dat", archive);
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveFile(&reader, path.u16string().c_str(), nullptr), 0) << c.what;
        EXPECT_EQ(readArchivedFile(&reader, "readme.txt"), "<damaged>") << c.what;
        // n38.mp3 reads in full, so the damage stays with readme.txt.
        EXPECT_EQ(readArchivedFile(&reader, "sound\\n38.mp3"), std::string(5000, '*')) << c.what;
        closeArchive(&reader);
    }
}

}  // namespace
