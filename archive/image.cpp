// In versions 0 to 4 every byte of an archive is keyed by its file offset,
// so the whole image is deciphered in one run from position 0. In version 5
// the table block and each file have key positions of their own, so they
// are deciphered one by one and the header stays as it was.
#include "archive/image.h"

#include <vector>

#include "archive/lookup.h"

namespace {

// Runs the key over the whole image (versions 0 to 4) or the table block
// (version 5): the same call deciphers and enciphers.
void applyKeyToTables(ArchiveReader* reader) {
    if (reader->header.version < 5) {
        applyArchiveKey(reader->image, reader->imageSize, 0, reader->key);
    } else {
        applyArchiveKey(reader->tableBlock, reader->header.tableBlockSize, 0, reader->key);
    }
}

}  // namespace

namespace {

ArchiveRefusal openFromImage(ArchiveReader* reader, uint8_t* image, uint32_t imageSize,
                             const char* keyString) {
    if (isArchiveReaderOpen(reader)) return ArchiveRefusal::RecordInUse;
    // An empty image is too short for a header whether or not it has an
    // address (an empty vector's data() may be null).
    if (image == nullptr && imageSize >= keyProbeSize) return ArchiveRefusal::NoImage;
    uint8_t key[archiveKeyLength];
    ArchiveHeader header{};
    uint32_t storedCount = imageSize < longestHeaderSize ? imageSize : longestHeaderSize;
    ArchiveRefusal refusal =
        readArchiveHeader(image, storedCount, imageSize, keyString, u"(メモリ上)", key, &header);
    if (refusal != ArchiveRefusal::None) return refusal;
    // Below version 5 every byte of the image is keyed by its offset.
    if (header.version < 5 && uint64_t{imageSize} > keyPositionLimit) return ArchiveRefusal::ImageTooLarge;

    clearArchiveReader(reader);
    reader->image = image;
    reader->imageSize = imageSize;
    reader->imageMode = 1;
    setArchiveTables(reader, header, key, image + header.tableBlockStart);
    applyKeyToTables(reader);
    refusal = checkTableLimits(reader, imageSize);
    if (refusal != ArchiveRefusal::None) {
        applyKeyToTables(reader);
        clearArchiveReader(reader);
        return refusal;
    }
    decipherImageFiles(reader, reader->directoryTable);
    return ArchiveRefusal::None;
}

}  // namespace

int openArchiveImage(ArchiveReader* reader, uint8_t* image, uint32_t imageSize, const char* keyString,
                     ArchiveRefusal* refusal) {
    return answerOpen(openFromImage(reader, image, imageSize, keyString), refusal);
}

int decipherImageFiles(ArchiveReader* reader, const uint8_t* directory) {
    if (reader->imageMode == 0) return -1;
    if (reader->header.version < 5) return 0;
    uint32_t entrySize = fileEntrySize(reader->header.version);
    // The directories form a tree (checked at open), so each is walked once;
    // a list of pending directories keeps deep trees off the call stack.
    std::vector<const uint8_t*> pending{directory};
    while (!pending.empty()) {
        ArchiveDirectoryRecord record = loadDirectoryRecord(pending.back());
        pending.pop_back();
        const uint8_t* stored = reader->fileTable + record.firstEntryOffset;
        for (uint32_t i = 0; i < record.entryCount; ++i, stored += entrySize) {
            ArchiveFileEntry entry = loadFileEntry(reader, stored);
            if (entry.attributes & directoryAttribute) {
                pending.push_back(reader->directoryTable + entry.dataOffset);
            } else if (entry.size != 0) {
                applyArchiveKey(reader->image + storedDataStart(reader, entry), storedDataSize(entry),
                                storedDataKeyPosition(reader, entry), reader->key);
            }
        }
    }
    return 0;
}

uint8_t* archiveImage(const ArchiveReader* reader) {
    return reader->imageMode != 0 ? reader->image : nullptr;
}

int locateArchiveFile(ArchiveReader* reader, const char* path, uint32_t* position, uint32_t* size) {
    const uint8_t* stored = findFileEntry(reader, path);
    if (stored == nullptr) return -1;
    ArchiveFileEntry entry = loadFileEntry(reader, stored);
    if (position != nullptr) *position = storedDataStart(reader, entry);
    if (size != nullptr) *size = entry.size;
    return 0;
}

int resetArchiveReader(ArchiveReader* reader) {
    closeArchive(reader);
    return clearArchiveReader(reader);
}

void restoreArchiveImage(ArchiveReader* reader) {
    decipherImageFiles(reader, reader->directoryTable);
    applyKeyToTables(reader);
}
