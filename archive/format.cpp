// The archive on disk. Every number is little-endian; offsets and sizes are
// unsigned 32-bit.
//
//   header       at offset 0: magic 0x5844, version 0-5, tableBlockSize,
//                dataAreaStart, tableBlockStart, fileTableOffset,
//                directoryTableOffset (24 bytes), and from version 4 the
//                names' codePage (28 bytes).
//   table block  at tableBlockStart, tableBlockSize bytes: the name table at
//                its first byte, the file table at fileTableOffset and the
//                directory table at directoryTableOffset. Each table runs up
//                to the next table's start, or to the end of the block.
//   data area    at dataAreaStart: each file's stored bytes at dataOffset,
//                `size` bytes, or the packed form's packedSize bytes.
//
// A name record is unitCount (u16), byteSum (u16), the upper-cased search
// name and the name as written, each unitCount * 4 bytes and zero-filled. A
// file entry is nameOffset, attributes, three FILETIMEs, dataOffset, size
// and, from version 2, packedSize (40 or 44 bytes). A directory record is
// entryOffset, parentOffset, entryCount and firstEntryOffset (16 bytes); the
// root is the record at offset 0 of the directory table. A directory entry's
// dataOffset is the offset of its record in the directory table.
//
// The header, the table block and every file's stored bytes are XORed with
// the 12-byte key, byte i of a run with key byte (p + i) mod 12. The run's
// position p is its file offset, except in version 5, where the table block
// starts at 0 and a file's stored bytes at the file's size.
#include "archive/format.h"

#include "archive/image.h"
#include "archive/names.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The key's fixed parts, shared with everything that writes archives. Each
// position of the first key passes through its own transform: complement
// (when set), then rotation left by `rotation` bits, then XOR with `mask`.
constexpr uint8_t firstFillByte = 0xA7;
constexpr uint8_t secondFillByte = 0x3D;

struct KeyTransform {
    bool complement;
    uint8_t rotation;
    uint8_t mask;
};

constexpr KeyTransform keyTransforms[archiveKeyLength] = {
    {true, 3, 0x00},  {false, 1, 0x5A}, {true, 0, 0xC3},  {false, 5, 0x00},
    {true, 7, 0x96},  {false, 2, 0x3C}, {true, 4, 0x00},  {false, 6, 0xA5},
    {true, 1, 0x69},  {false, 3, 0xF0}, {true, 5, 0x0F},  {false, 0, 0x99},
};

uint8_t transformKeyByte(uint8_t byte, const KeyTransform& transform) {
    if (transform.complement) byte = uint8_t(~byte);
    if (transform.rotation != 0) {
        byte = uint8_t(byte << transform.rotation | byte >> (8 - transform.rotation));
    }
    return uint8_t(byte ^ transform.mask);
}

// Where each of the three tables ends: at the nearest start of another table
// above its own start, or at the end of the block.
uint32_t tableEnd(const ArchiveHeader& header, uint32_t start) {
    uint32_t end = header.tableBlockSize;
    for (uint32_t other : {header.fileTableOffset, header.directoryTableOffset}) {
        if (other > start && other < end) end = other;
    }
    return end;
}

bool fitsKeyRange(uint64_t keyPosition, uint64_t count) {
    return keyPosition + count <= keyPositionLimit;
}

// Bytes of the key's repeated pattern: a whole number of 12-byte periods
// that is also a whole number of 16-byte words.
constexpr uint32_t keySpan = 4 * archiveKeyLength;

// XORs whole spans of bytes with the pattern; the bytes done.
uint32_t applyKeySpans(uint8_t* bytes, uint32_t count, const uint8_t pattern[keySpan]) {
    uint32_t done = 0;
#if defined(__SSE2__)
    const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 32));
    for (; count - done >= keySpan; done += keySpan) {
        auto* at = reinterpret_cast<__m128i*>(bytes + done);
        _mm_storeu_si128(at, _mm_xor_si128(_mm_loadu_si128(at), a));
        _mm_storeu_si128(at + 1, _mm_xor_si128(_mm_loadu_si128(at + 1), b));
        _mm_storeu_si128(at + 2, _mm_xor_si128(_mm_loadu_si128(at + 2), c));
    }
#else
    uint64_t words[keySpan / 8];
    std::memcpy(words, pattern, keySpan);
    for (; count - done >= keySpan; done += keySpan) {
        for (uint32_t w = 0; w < keySpan / 8; ++w) {
            uint64_t word;
            std::memcpy(&word, bytes + done + 8 * w, 8);
            word ^= words[w];
            std::memcpy(bytes + done + 8 * w, &word, 8);
        }
    }
#endif
    return done;
}

ArchiveRefusal refuseUnservedCodePage(const ArchiveHeader& header, const char16_t* archivePath) {
    if (isServedCodePage(header.codePage)) return ArchiveRefusal::None;
    // The code page is unsigned, and %d would show one above 2^31 negative.
    std::string digits = std::to_string(header.codePage);
    char16_t number[16] = {};
    std::copy(digits.begin(), digits.end(), number);
    char16_t line[archivePathLength + 128];
    wsprintfW(line, unservedCodePageText, archivePath, static_cast<const char16_t*>(number));
    writeErrorLog(line);
    return ArchiveRefusal::UnservedCodePage;
}

ArchiveRefusal failOpen(ArchiveReader* reader, ArchiveRefusal refusal) {
    if (reader->archiveFile != nullptr) closePlainFile(reader->archiveFile);
    reader->archiveFile = nullptr;
    freeMemory(reader->tableBlock);
    reader->tableBlock = nullptr;
    return refusal;
}

void waitForIdle(PlainFile file) {
    while (isPlainFileIdle(file) == 0) Sleep(1);
}

// Tracks the directory records that a walk from the root reaches, so that
// each is reached once (the directories form a tree) and its parent chain
// ends at the root.
struct TreeCheck {
    const ArchiveReader* reader;
    uint32_t nameTableSize, fileTableSize, directoryTableSize;
    uint64_t archiveLength;
    std::vector<uint8_t> directoryState;  // per byte offset of the directory table
    std::vector<uint8_t> entryListed;     // per byte offset of the file table
    std::vector<uint32_t> reached;
    // The stored bytes [start, end) of the files that a version 5 image
    // deciphers in place.
    std::vector<std::pair<uint64_t, uint64_t>> inPlaceRuns;

    enum : uint8_t { Unseen, Reached, OnChain, ReachesRoot };

    bool decipheredInPlace(const ArchiveFileEntry& entry) const {
        return reader->imageMode != 0 && reader->header.version >= 5 && entry.size != 0;
    }

    ArchiveRefusal checkNameRecord(uint32_t nameOffset) const {
        if (uint64_t{nameOffset} + nameRecordSize(0) > nameTableSize) return ArchiveRefusal::NameRecordOutside;
        const uint8_t* record = reader->nameTable + nameOffset;
        uint16_t unitCount = loadU16(record + nameRecordLayout::unitCount);
        if (uint64_t{nameOffset} + nameRecordSize(unitCount) > nameTableSize) {
            return ArchiveRefusal::NameRecordOutside;
        }
        if (std::memchr(record + storedNameOffset(unitCount), 0, unitCount * nameUnitSize) == nullptr) {
            return ArchiveRefusal::NameUnterminated;
        }
        return ArchiveRefusal::None;
    }

    ArchiveRefusal checkFileData(const ArchiveFileEntry& entry) const {
        uint64_t start = uint64_t{reader->header.dataAreaStart} + entry.dataOffset;
        uint64_t count = storedDataSize(entry);
        if (start + count > archiveLength) return ArchiveRefusal::FileDataPastEnd;
        uint64_t keyPosition = reader->header.version >= 5 ? entry.size : start;
        if (!fitsKeyRange(keyPosition, count)) return ArchiveRefusal::FileKeyRange;
        // A version 5 image deciphers each file in place after the tables
        // were checked; bytes shared with the table block would change the
        // tables under the reader.
        if (decipheredInPlace(entry)) {
            uint64_t blockStart = reader->header.tableBlockStart;
            uint64_t blockEnd = blockStart + reader->header.tableBlockSize;
            if (start < blockEnd && blockStart < start + count) return ArchiveRefusal::FileDataInTableBlock;
        }
        return ArchiveRefusal::None;
    }

    bool recordInside(uint32_t offset) const {
        return uint64_t{offset} + directoryRecordSize <= directoryTableSize;
    }

    // Checks one reached directory and queues the subdirectories it lists.
    ArchiveRefusal visit(uint32_t offset, std::vector<uint32_t>& pending) {
        ArchiveDirectoryRecord directory = loadDirectoryRecord(reader->directoryTable + offset);
        if (directory.parentOffset != noParent && !recordInside(directory.parentOffset)) {
            return ArchiveRefusal::ParentOutside;
        }
        uint32_t entrySize = fileEntrySize(reader->header.version);
        if (uint64_t{directory.firstEntryOffset} + uint64_t{directory.entryCount} * entrySize >
            fileTableSize) {
            return ArchiveRefusal::EntriesOutside;
        }
        for (uint32_t i = 0; i < directory.entryCount; ++i) {
            uint32_t entryOffset = directory.firstEntryOffset + i * entrySize;
            // An entry listed by two directories would give a file two
            // parents, and a memory image would decipher its bytes twice.
            if (entryListed[entryOffset]) return ArchiveRefusal::EntryListedTwice;
            entryListed[entryOffset] = 1;
            ArchiveFileEntry entry = loadFileEntry(reader, reader->fileTable + entryOffset);
            if (ArchiveRefusal name = checkNameRecord(entry.nameOffset); name != ArchiveRefusal::None) return name;
            if (entry.attributes & directoryAttribute) {
                if (!recordInside(entry.dataOffset)) return ArchiveRefusal::DirectoryRecordOutside;
                if (directoryState[entry.dataOffset] != Unseen) return ArchiveRefusal::DirectoryReachedTwice;
                directoryState[entry.dataOffset] = Reached;
                reached.push_back(entry.dataOffset);
                pending.push_back(entry.dataOffset);
                continue;
            }
            if (ArchiveRefusal data = checkFileData(entry); data != ArchiveRefusal::None) return data;
            if (decipheredInPlace(entry) && storedDataSize(entry) != 0) {
                uint64_t start = uint64_t{reader->header.dataAreaStart} + entry.dataOffset;
                inPlaceRuns.push_back({start, start + storedDataSize(entry)});
            }
        }
        return ArchiveRefusal::None;
    }

    // A byte shared by two files of a version 5 image would be deciphered
    // once for each, and neither file would read right.
    ArchiveRefusal checkInPlaceRuns() {
        std::sort(inPlaceRuns.begin(), inPlaceRuns.end());
        uint64_t reach = 0;
        for (const auto& [start, end] : inPlaceRuns) {
            if (start < reach) return ArchiveRefusal::FilesShareBytes;
            reach = std::max(reach, end);
        }
        return ArchiveRefusal::None;
    }

    // Every reached record's parent is a reached record, and following
    // parents from any of them ends at a record without one.
    ArchiveRefusal checkParents() {
        std::vector<uint32_t> chain;
        for (uint32_t offset : reached) {
            chain.clear();
            while (directoryState[offset] == Reached) {
                directoryState[offset] = OnChain;
                chain.push_back(offset);
                uint32_t parent = loadDirectoryRecord(reader->directoryTable + offset).parentOffset;
                if (parent == noParent) break;
                if (directoryState[parent] == Unseen) return ArchiveRefusal::ParentNotInTree;
                if (directoryState[parent] == OnChain) return ArchiveRefusal::OwnAncestor;
                offset = parent;
            }
            for (uint32_t done : chain) directoryState[done] = ReachesRoot;
        }
        return ArchiveRefusal::None;
    }
};

}  // namespace

uint32_t archiveHeaderSize(uint16_t version) { return version >= 4 ? longestHeaderSize : shortHeaderSize; }
uint32_t fileEntrySize(uint16_t version) { return version >= 2 ? longestFileEntrySize : shortFileEntrySize; }

int32_t charsetOfCodePage(uint32_t codePage) {
    switch (codePage) {
    case 0: return 0;
    case 932: return 1;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    // GB18030's four-byte characters pair up as two two-byte ones.
    case 54936: return 4;
    // Every other code page that names can be served in has no two-byte
    // character with an ASCII byte in it.
    default: return noLeadByteCharset;
    }
}

void makeArchiveKey(const char* keyString, uint8_t key[archiveKeyLength]) {
    size_t length = keyString == nullptr ? 0 : std::strlen(keyString);
    for (int i = 0; i < archiveKeyLength; ++i) {
        // Repeating the string from its start fills whole copies and then
        // the first characters of a cut copy; a longer string gives its
        // first twelve characters.
        key[i] = length == 0 ? firstFillByte : uint8_t(keyString[size_t(i) % length]);
        key[i] = transformKeyByte(key[i], keyTransforms[i]);
    }
}

void makeSecondArchiveKey(uint8_t key[archiveKeyLength]) {
    std::memset(key, secondFillByte, archiveKeyLength);
}

void applyArchiveKey(uint8_t* bytes, uint32_t count, int32_t keyPosition,
                     const uint8_t key[archiveKeyLength]) {
    uint32_t index = uint32_t(keyPosition) % archiveKeyLength;
    uint32_t done = 0;
    if (count >= keySpan) {
        // Four periods of the key from `index` on make three whole 16-byte
        // words, so a long run is XORed a word at a time and the key's
        // position is the same after every span.
        alignas(16) uint8_t pattern[keySpan];
        for (uint32_t i = 0; i < keySpan; ++i) pattern[i] = key[(index + i) % archiveKeyLength];
        done = applyKeySpans(bytes, count, pattern);
    }
    for (; done < count; ++done) {
        bytes[done] ^= key[index];
        index = index == archiveKeyLength - 1 ? 0 : index + 1;
    }
}

int readDeciphered(void* buffer, int32_t count, PlainFile file,
                   const uint8_t key[archiveKeyLength], int32_t keyPosition) {
    if (keyPosition == -1) keyPosition = tellPlainFile(file);
    size_t blocks = readPlainFile(buffer, size_t(count), 1, file);
    waitForIdle(file);
    applyArchiveKey(static_cast<uint8_t*>(buffer), uint32_t(count), keyPosition, key);
    return blocks == 1 || count == 0 ? 0 : -1;
}

uint32_t readDecipheredPart(void* buffer, uint32_t count, PlainFile file,
                            const uint8_t key[archiveKeyLength], int32_t keyPosition) {
    if (keyPosition == -1) keyPosition = tellPlainFile(file);
    uint32_t got = uint32_t(readPlainFile(buffer, 1, count, file));
    waitForIdle(file);
    applyArchiveKey(static_cast<uint8_t*>(buffer), got, keyPosition, key);
    return got;
}

namespace {

// Each stored record's fields, listed once with their offsets: a record's
// load and its store walk the same list, so the two cannot disagree. The
// header's version comes before the field that depends on it, so a load has
// read it by then.
template <typename Header, typename Visit>
void visitHeaderFields(Header& header, Visit visit) {
    namespace at = headerLayout;
    visit(at::magic, header.magic);
    visit(at::version, header.version);
    visit(at::tableBlockSize, header.tableBlockSize);
    visit(at::dataAreaStart, header.dataAreaStart);
    visit(at::tableBlockStart, header.tableBlockStart);
    visit(at::fileTableOffset, header.fileTableOffset);
    visit(at::directoryTableOffset, header.directoryTableOffset);
    if (header.version >= 4) visit(at::codePage, header.codePage);
}

template <typename Entry, typename Visit>
void visitFileEntryFields(uint16_t version, Entry& entry, Visit visit) {
    namespace at = fileEntryLayout;
    visit(at::nameOffset, entry.nameOffset);
    visit(at::attributes, entry.attributes);
    visit(at::creationTime, entry.creationTime);
    visit(at::lastAccessTime, entry.lastAccessTime);
    visit(at::lastWriteTime, entry.lastWriteTime);
    visit(at::dataOffset, entry.dataOffset);
    visit(at::size, entry.size);
    if (version >= 2) visit(at::packedSize, entry.packedSize);
}

template <typename Record, typename Visit>
void visitDirectoryRecordFields(Record& record, Visit visit) {
    namespace at = directoryRecordLayout;
    visit(at::entryOffset, record.entryOffset);
    visit(at::parentOffset, record.parentOffset);
    visit(at::entryCount, record.entryCount);
    visit(at::firstEntryOffset, record.firstEntryOffset);
}

void loadField(const uint8_t* stored, uint16_t& value) { value = loadU16(stored); }
void loadField(const uint8_t* stored, uint32_t& value) { value = loadU32(stored); }
void loadField(const uint8_t* stored, uint64_t& value) { value = loadU64(stored); }
void storeField(uint8_t* stored, uint16_t value) { storeU16(stored, value); }
void storeField(uint8_t* stored, uint32_t value) { storeU32(stored, value); }
void storeField(uint8_t* stored, uint64_t value) { storeU64(stored, value); }

}  // namespace

ArchiveHeader loadArchiveHeader(const uint8_t* bytes) {
    ArchiveHeader header{};  // codePage stays 0 below version 4
    visitHeaderFields(header, [bytes](uint32_t offset, auto& field) { loadField(bytes + offset, field); });
    return header;
}

ArchiveFileEntry loadFileEntry(const ArchiveReader* reader, const uint8_t* stored) {
    ArchiveFileEntry entry{};
    entry.packedSize = notPacked;  // kept below version 2
    visitFileEntryFields(reader->header.version, entry,
                         [stored](uint32_t offset, auto& field) { loadField(stored + offset, field); });
    return entry;
}

ArchiveDirectoryRecord loadDirectoryRecord(const uint8_t* stored) {
    ArchiveDirectoryRecord record{};
    visitDirectoryRecordFields(record, [stored](uint32_t offset, auto& field) { loadField(stored + offset, field); });
    return record;
}

ArchiveNameRecord loadNameRecord(const ArchiveReader* reader, uint32_t nameOffset) {
    namespace at = nameRecordLayout;
    const uint8_t* record = reader->nameTable + nameOffset;
    uint16_t unitCount = loadU16(record + at::unitCount);
    return {unitCount, loadU16(record + at::byteSum), record + at::searchName, record + storedNameOffset(unitCount)};
}

void storeArchiveHeader(const ArchiveHeader& header, uint8_t* bytes) {
    visitHeaderFields(header, [bytes](uint32_t offset, auto field) { storeField(bytes + offset, field); });
}

void storeFileEntry(uint16_t version, const ArchiveFileEntry& entry, uint8_t* stored) {
    visitFileEntryFields(version, entry, [stored](uint32_t offset, auto field) { storeField(stored + offset, field); });
}

void storeDirectoryRecord(const ArchiveDirectoryRecord& record, uint8_t* stored) {
    visitDirectoryRecordFields(record, [stored](uint32_t offset, auto field) { storeField(stored + offset, field); });
}

void storeNameRecord(const ArchiveNameRecord& record, uint8_t* stored) {
    namespace at = nameRecordLayout;
    const size_t width = size_t{record.unitCount} * nameUnitSize;
    storeU16(stored + at::unitCount, record.unitCount);
    storeU16(stored + at::byteSum, record.byteSum);
    std::memcpy(stored + at::searchName, record.searchName, width);
    std::memcpy(stored + storedNameOffset(record.unitCount), record.storedName, width);
}

bool isPackedEntry(const ArchiveFileEntry& entry) { return entry.packedSize != notPacked; }

uint32_t storedDataStart(const ArchiveReader* reader, const ArchiveFileEntry& entry) {
    return reader->header.dataAreaStart + entry.dataOffset;
}

uint32_t storedDataSize(const ArchiveFileEntry& entry) {
    return isPackedEntry(entry) ? entry.packedSize : entry.size;
}

int32_t storedDataKeyPosition(const ArchiveReader* reader, const ArchiveFileEntry& entry) {
    return int32_t(reader->header.version >= 5 ? entry.size : storedDataStart(reader, entry));
}

ArchiveRefusal readArchiveHeader(const uint8_t* stored, uint32_t storedCount, uint64_t archiveLength,
                                 const char* keyString, const char16_t* archivePath,
                                 uint8_t key[archiveKeyLength], ArchiveHeader* header) {
    if (storedCount < keyProbeSize) return ArchiveRefusal::TooShortForHeader;
    uint8_t bytes[longestHeaderSize] = {};
    makeArchiveKey(keyString, key);
    std::memcpy(bytes, stored, keyProbeSize);
    applyArchiveKey(bytes, keyProbeSize, 0, key);
    if (loadU16(bytes + headerLayout::magic) != archiveMagic) {
        makeSecondArchiveKey(key);
        std::memcpy(bytes, stored, keyProbeSize);
        applyArchiveKey(bytes, keyProbeSize, 0, key);
        if (loadU16(bytes + headerLayout::magic) != archiveMagic) return ArchiveRefusal::NoSignature;
    }
    uint16_t version = loadU16(bytes + headerLayout::version);
    if (version > newestArchiveVersion) return ArchiveRefusal::UnknownVersion;
    uint32_t headerSize = archiveHeaderSize(version);
    if (storedCount < headerSize) return ArchiveRefusal::TooShortForHeader;
    std::memcpy(bytes, stored, headerSize);
    applyArchiveKey(bytes, headerSize, 0, key);
    *header = loadArchiveHeader(bytes);
    ArchiveRefusal refusal = checkHeaderLimits(*header, archiveLength);
    return refusal != ArchiveRefusal::None ? refusal : refuseUnservedCodePage(*header, archivePath);
}

void setArchiveTables(ArchiveReader* reader, const ArchiveHeader& header, const uint8_t key[archiveKeyLength],
                      uint8_t* tableBlock) {
    reader->header = header;
    std::memcpy(reader->key, key, archiveKeyLength);
    reader->charset = charsetOfCodePage(header.codePage);
    reader->tableBlock = tableBlock;
    reader->nameTable = tableBlock;
    reader->fileTable = tableBlock + header.fileTableOffset;
    reader->directoryTable = tableBlock + header.directoryTableOffset;
    reader->currentDirectory = reader->directoryTable;
}

int answerOpen(ArchiveRefusal reason, ArchiveRefusal* refusal) {
    if (refusal != nullptr) *refusal = reason;
    return reason == ArchiveRefusal::None ? 0 : -1;
}

ArchiveRefusal checkHeaderLimits(const ArchiveHeader& header, uint64_t archiveLength) {
    if (archiveLength < archiveHeaderSize(header.version)) return ArchiveRefusal::TooShortForHeader;
    uint64_t tableBlockEnd = uint64_t{header.tableBlockStart} + header.tableBlockSize;
    if (tableBlockEnd > archiveLength) return ArchiveRefusal::TableBlockPastEnd;
    if (header.fileTableOffset > header.tableBlockSize ||
        header.directoryTableOffset > header.tableBlockSize) {
        return ArchiveRefusal::TableOffsetPastBlock;
    }
    uint64_t keyStart = header.version >= 5 ? 0 : header.tableBlockStart;
    if (!fitsKeyRange(keyStart, header.tableBlockSize)) return ArchiveRefusal::TableBlockKeyRange;
    return ArchiveRefusal::None;
}

ArchiveRefusal checkTableLimits(const ArchiveReader* reader, uint64_t archiveLength) {
    const ArchiveHeader& header = reader->header;
    TreeCheck check{};
    check.reader = reader;
    check.archiveLength = archiveLength;
    check.nameTableSize = tableEnd(header, 0);
    check.fileTableSize = tableEnd(header, header.fileTableOffset) - header.fileTableOffset;
    check.directoryTableSize =
        tableEnd(header, header.directoryTableOffset) - header.directoryTableOffset;
    if (!check.recordInside(0)) return ArchiveRefusal::RootOutside;
    check.directoryState.assign(check.directoryTableSize, TreeCheck::Unseen);
    check.entryListed.assign(check.fileTableSize, 0);

    std::vector<uint32_t> pending{0};
    check.directoryState[0] = TreeCheck::Reached;
    check.reached.push_back(0);
    while (!pending.empty()) {
        uint32_t offset = pending.back();
        pending.pop_back();
        if (ArchiveRefusal refusal = check.visit(offset, pending); refusal != ArchiveRefusal::None) {
            return refusal;
        }
    }
    if (ArchiveRefusal refusal = check.checkParents(); refusal != ArchiveRefusal::None) return refusal;
    return check.checkInPlaceRuns();
}

int clearArchiveReader(ArchiveReader* reader) {
    *reader = ArchiveReader{};
    return 0;
}

namespace {

ArchiveRefusal openFromFile(ArchiveReader* reader, const char16_t* path, const char* keyString) {
    if (isArchiveReaderOpen(reader)) return ArchiveRefusal::RecordInUse;
    reader->header = ArchiveHeader{};
    if (path == nullptr || lstrlenW(path) >= size_t(archivePathLength)) return ArchiveRefusal::BadPath;
    PlainFile file = openPlainFile(path, 0, 1, 0);
    if (file == nullptr) return ArchiveRefusal::CannotOpenFile;
    reader->archiveFile = file;
    lstrcpyW(reader->archivePath, path);

    // Taken before anything is read: a change made after it gives the file
    // another identity, so tables that match it describe the file as it is.
    if (!identifyOpenPlainFile(file, &reader->identity)) {
        return failOpen(reader, ArchiveRefusal::CannotReadFile);
    }
    // The archive's own length bounds every range its header and tables
    // give, so a damaged archive never makes the reader allocate or read
    // beyond the file. A length of 2 GiB or more has no 32-bit position,
    // which is all the plain files tell.
    if (reader->identity.size > INT32_MAX) return failOpen(reader, ArchiveRefusal::FileTooLarge);
    int32_t archiveLength = int32_t(reader->identity.size);

    // The header's bytes as stored, read once; readArchiveHeader finds the
    // key that shows the magic in them.
    uint8_t stored[longestHeaderSize] = {};
    uint32_t storedCount = uint32_t(readPlainFile(stored, 1, sizeof stored, file));
    waitForIdle(file);
    uint8_t key[archiveKeyLength];
    ArchiveHeader header{};
    ArchiveRefusal refusal = readArchiveHeader(stored, storedCount, uint64_t(archiveLength), keyString, path,
                                               key, &header);
    if (refusal != ArchiveRefusal::None) return failOpen(reader, refusal);

    uint32_t blockSize = header.tableBlockSize;
    reader->tableBlock = static_cast<uint8_t*>(allocateMemory(blockSize == 0 ? 1 : blockSize,
                                                              __FILE__, __LINE__));
    if (reader->tableBlock == nullptr) return failOpen(reader, ArchiveRefusal::NoMemory);
    if (seekPlainFile(file, int32_t(header.tableBlockStart), 0) != 0) {
        return failOpen(reader, ArchiveRefusal::TableBlockShortRead);
    }
    int32_t keyPosition = header.version >= 5 ? 0 : -1;
    if (readDeciphered(reader->tableBlock, int32_t(blockSize), file, key, keyPosition) != 0) {
        return failOpen(reader, ArchiveRefusal::TableBlockShortRead);
    }
    setArchiveTables(reader, header, key, reader->tableBlock);
    refusal = checkTableLimits(reader, uint64_t(archiveLength));
    return refusal == ArchiveRefusal::None ? refusal : failOpen(reader, refusal);
}

}  // namespace

int openArchiveFile(ArchiveReader* reader, const char16_t* path, const char* keyString,
                    ArchiveRefusal* refusal) {
    return answerOpen(openFromFile(reader, path, keyString), refusal);
}

int closeArchive(ArchiveReader* reader) {
    if (!isArchiveReaderOpen(reader)) return 0;
    if (reader->imageMode == 1) {
        restoreArchiveImage(reader);
    } else {
        closePlainFile(reader->archiveFile);
        freeMemory(reader->tableBlock);
    }
    return clearArchiveReader(reader);
}
