// The archive's records, its 12-byte key, and opening and closing an archive
// read from its file. The layout on disk is told at the top of format.cpp and
// byte by byte in docs/archive-format.md.
//
// Stored records are never cast from the table block: they are read with the
// little-endian loads below, through loadFileEntry, loadDirectoryRecord and
// loadNameRecord. An archive is checked once, when it is opened, so every
// record that a walk from the root can reach lies whole inside its table.
//
// Where each stored field lies is written here once, in the *Layout
// namespaces below: the loads, the lookups that read a field or two in
// place, the writer's stores and the tests all name a field by these.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/archive.h"
#include "platform/platform.h"

constexpr uint16_t archiveMagic = 0x5844;
constexpr uint16_t newestArchiveVersion = 5;
constexpr int archiveKeyLength = 12;
constexpr int archivePathLength = 1024;
// Attribute bit of a directory entry.
constexpr uint32_t directoryAttribute = 0x10;
// packedSize of a file stored unpacked, and parentOffset of the root.
constexpr uint32_t notPacked = 0xFFFFFFFF;
constexpr uint32_t noParent = 0xFFFFFFFF;
// Every key position stays below this, so it fits a signed 32-bit value.
constexpr uint64_t keyPositionLimit = uint64_t{1} << 31;

// The stored records, each field's offset from the record's first byte. Two
// bytes for the header's magic and version and the name record's counts,
// eight for the file times, four for every other field.
namespace headerLayout {
constexpr uint32_t magic = 0;
constexpr uint32_t version = 2;
constexpr uint32_t tableBlockSize = 4;
constexpr uint32_t dataAreaStart = 8;
constexpr uint32_t tableBlockStart = 12;
constexpr uint32_t fileTableOffset = 16;
constexpr uint32_t directoryTableOffset = 20;
constexpr uint32_t codePage = 24;  // from version 4 on
}  // namespace headerLayout
// The header ends after directoryTableOffset below version 4, after codePage
// from version 4 on.
constexpr uint32_t shortHeaderSize = headerLayout::codePage;
constexpr uint32_t longestHeaderSize = headerLayout::codePage + 4;
// The header's first bytes, deciphered under each key in turn until the
// magic shows; an archive shorter than these is refused before its key is
// known.
constexpr uint32_t keyProbeSize = 8;

namespace fileEntryLayout {
constexpr uint32_t nameOffset = 0;
constexpr uint32_t attributes = 4;
constexpr uint32_t creationTime = 8;
constexpr uint32_t lastAccessTime = 16;
constexpr uint32_t lastWriteTime = 24;
constexpr uint32_t dataOffset = 32;
constexpr uint32_t size = 36;
constexpr uint32_t packedSize = 40;  // from version 2 on
}  // namespace fileEntryLayout
// An entry ends after size below version 2, after packedSize from 2 on.
constexpr uint32_t shortFileEntrySize = fileEntryLayout::packedSize;
constexpr uint32_t longestFileEntrySize = fileEntryLayout::packedSize + 4;

namespace directoryRecordLayout {
constexpr uint32_t entryOffset = 0;
constexpr uint32_t parentOffset = 4;
constexpr uint32_t entryCount = 8;
constexpr uint32_t firstEntryOffset = 12;
}  // namespace directoryRecordLayout
constexpr uint32_t directoryRecordSize = directoryRecordLayout::firstEntryOffset + 4;

// A name record's two names are unitCount units long each: searchName at a
// fixed offset, storedName right behind it.
namespace nameRecordLayout {
constexpr uint32_t unitCount = 0;
constexpr uint32_t byteSum = 2;
constexpr uint32_t searchName = 4;
}  // namespace nameRecordLayout
constexpr uint32_t nameUnitSize = 4;
constexpr uint32_t storedNameOffset(uint32_t unitCount) {
    return nameRecordLayout::searchName + unitCount * nameUnitSize;
}
constexpr uint32_t nameRecordSize(uint32_t unitCount) {
    return storedNameOffset(unitCount) + unitCount * nameUnitSize;
}

inline uint16_t loadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t loadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t loadU64(const uint8_t* p) { return loadU32(p) | uint64_t(loadU32(p + 4)) << 32; }
inline void storeU16(uint8_t* p, uint16_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}
inline void storeU32(uint8_t* p, uint32_t value) {
    storeU16(p, uint16_t(value));
    storeU16(p + 2, uint16_t(value >> 16));
}
inline void storeU64(uint8_t* p, uint64_t value) {
    storeU32(p, uint32_t(value));
    storeU32(p + 4, uint32_t(value >> 32));
}

// The deciphered header. codePage is 0 below version 4.
struct ArchiveHeader {
    uint16_t magic;
    uint16_t version;
    uint32_t tableBlockSize;
    uint32_t dataAreaStart;
    uint32_t tableBlockStart;
    uint32_t fileTableOffset;
    uint32_t directoryTableOffset;
    uint32_t codePage;
};

// One name as stored: both names are unitCount * 4 bytes long.
struct ArchiveNameRecord {
    uint16_t unitCount;
    uint16_t byteSum;
    const uint8_t* searchName;
    const uint8_t* storedName;
};

// One file-table entry, decoded. Below version 2 packedSize is notPacked.
struct ArchiveFileEntry {
    uint32_t nameOffset;
    uint32_t attributes;
    uint64_t creationTime;
    uint64_t lastAccessTime;
    uint64_t lastWriteTime;
    uint32_t dataOffset;
    uint32_t size;
    uint32_t packedSize;
};

struct ArchiveDirectoryRecord {
    uint32_t entryOffset;
    uint32_t parentOffset;
    uint32_t entryCount;
    uint32_t firstEntryOffset;
};

// One open archive. The table pointers address stored records inside the
// deciphered table block (owned when read from a file, inside the caller's
// image in memory-image mode). The record holds no pointer into itself, so it
// may be copied while open.
struct ArchiveReader {
    ArchiveHeader header;
    int32_t charset;
    PlainFile archiveFile;
    uint8_t* image;
    uint8_t* tableBlock;
    const uint8_t* fileTable;
    const uint8_t* directoryTable;
    const uint8_t* nameTable;
    const uint8_t* currentDirectory;
    char16_t archivePath[archivePathLength];
    uint8_t key[archiveKeyLength];
    int32_t imageMode;
    uint32_t imageSize;
    // The archive file as it stood before its header and tables were read:
    // while its path still shows this identity, nothing of it has changed
    // since. Zero in memory-image mode.
    PlainFileIdentity identity;
};

// Header and file-entry sizes of a version.
uint32_t archiveHeaderSize(uint16_t version);
uint32_t fileEntrySize(uint16_t version);
// The lead-byte rule of an archive's names: 932 -> 1, 936 and 54936 -> 4,
// 949 -> 2, 950 -> 3, none (0, below version 4) -> 0, any other code page
// noLeadByteCharset.
int32_t charsetOfCodePage(uint32_t codePage);
// An archive whose names are in a code page that cannot be served is not
// opened at all, rather than opened with no file in it to be found:
// UnservedCodePage (readArchiveHeader), with this line in the error log (the
// archive's path and the code page).
inline constexpr char16_t unservedCodePageText[] =
    u"アーカイブ %s の名前のコードページ %s は扱えないため、開きません\n";

// The first key, from an optional key string (null or empty: none).
void makeArchiveKey(const char* keyString, uint8_t key[archiveKeyLength]);
// The second key, tried when the first does not show the magic.
void makeSecondArchiveKey(uint8_t key[archiveKeyLength]);
// XORs byte i with key byte (keyPosition + i) mod 12; serves both directions.
void applyArchiveKey(uint8_t* bytes, uint32_t count, int32_t keyPosition,
                     const uint8_t key[archiveKeyLength]);
// Reads count bytes at the file's position and deciphers them from
// keyPosition (-1: the file's position before the read). 0 when all count
// bytes came, -1 on a short read (the buffer is deciphered all the same).
int readDeciphered(void* buffer, int32_t count, PlainFile file,
                   const uint8_t key[archiveKeyLength], int32_t keyPosition);
// The same for as many of the count bytes as the file still holds: the
// number read and deciphered, 0 to count.
uint32_t readDecipheredPart(void* buffer, uint32_t count, PlainFile file,
                            const uint8_t key[archiveKeyLength], int32_t keyPosition);

// Decodes deciphered stored bytes: the header (28 bytes, the last 4 read only
// from version 4), a file entry of the reader's version, a directory record.
ArchiveHeader loadArchiveHeader(const uint8_t* bytes);
ArchiveFileEntry loadFileEntry(const ArchiveReader* reader, const uint8_t* stored);
ArchiveDirectoryRecord loadDirectoryRecord(const uint8_t* stored);
ArchiveNameRecord loadNameRecord(const ArchiveReader* reader, uint32_t nameOffset);
// Encodes them again, for whatever writes archives: the header's and the
// entry's size follow the version (archiveHeaderSize, fileEntrySize), the
// name record's its unitCount (nameRecordSize; both names are read whole).
void storeArchiveHeader(const ArchiveHeader& header, uint8_t* bytes);
void storeFileEntry(uint16_t version, const ArchiveFileEntry& entry, uint8_t* stored);
void storeDirectoryRecord(const ArchiveDirectoryRecord& record, uint8_t* stored);
void storeNameRecord(const ArchiveNameRecord& record, uint8_t* stored);

// A file's stored bytes: where they start in the archive, how many there are
// (the packed form of a packed file), and the key position of the first one.
bool isPackedEntry(const ArchiveFileEntry& entry);
uint32_t storedDataStart(const ArchiveReader* reader, const ArchiveFileEntry& entry);
uint32_t storedDataSize(const ArchiveFileEntry& entry);
int32_t storedDataKeyPosition(const ArchiveReader* reader, const ArchiveFileEntry& entry);

// The header of an archive of archiveLength bytes, from its first
// storedCount bytes as stored (longestHeaderSize are enough): the key that
// shows the magic (the first, from keyString, else the second), the
// deciphered header, and its version, ranges and code page checked (a code
// page that cannot be served is logged under archivePath). Both opens start
// here, so a file and an image of the same bytes are refused for the same
// reason.
ArchiveRefusal readArchiveHeader(const uint8_t* stored, uint32_t storedCount, uint64_t archiveLength,
                                 const char* keyString, const char16_t* archivePath,
                                 uint8_t key[archiveKeyLength], ArchiveHeader* header);
// Takes an accepted header and its key into the record with the names'
// lead-byte rule, and points the tables into the table block (deciphered, or
// about to be deciphered in place), the root current. Both opens set their
// record up here before its tables are checked.
void setArchiveTables(ArchiveReader* reader, const ArchiveHeader& header, const uint8_t key[archiveKeyLength],
                      uint8_t* tableBlock);
// Checks every limit of the data model against an archive of archiveLength
// bytes: the header's ranges before the table block is read, the tables once
// the reader holds it deciphered. None when all hold, else the first that
// fails.
ArchiveRefusal checkHeaderLimits(const ArchiveHeader& header, uint64_t archiveLength);
ArchiveRefusal checkTableLimits(const ArchiveReader* reader, uint64_t archiveLength);

// A record is in use while it holds a file or an image.
inline bool isArchiveReaderOpen(const ArchiveReader* reader) {
    return reader->archiveFile != nullptr || reader->image != nullptr;
}
// Sets every field to zero: the record is closed. Returns 0.
int clearArchiveReader(ArchiveReader* reader);
// What both opens answer: the reason into refusal when it is not null, and 0
// for None, else -1.
int answerOpen(ArchiveRefusal reason, ArchiveRefusal* refusal);
// 0 when the archive is open; -1 when the record is in use, the file cannot
// be read, or the archive is damaged. A failure leaves nothing open. The
// reason goes to refusal when it is not null (None after 0).
int openArchiveFile(ArchiveReader* reader, const char16_t* path, const char* keyString,
                    ArchiveRefusal* refusal = nullptr);
// Releases what the record holds (restoring a memory image) and clears it.
int closeArchive(ArchiveReader* reader);
