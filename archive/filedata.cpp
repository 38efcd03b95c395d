/*
 * Reads one archived file whole: loadArchiveFile takes its stored bytes from a memory image where
 * they lie, or reopens the archive by path, seeks and deciphers them, and passes packed ones to
 * unpackArchiveFile, which checks the packed head against the entry before unpacking.
 */
#include "archive/filedata.h"

#include <cstring>

#include "archive/unpack.h"

int unpackArchiveFile(const ArchiveFileEntry& entry, const uint8_t* packed, uint8_t* target) {
    PackedData head;
    if (readPackedHead(packed, entry.packedSize, &head) != 0) return -1;
    // Both sizes in the head must equal the entry's, or the codes are not unpacked at all.
    if (head.packedSize != entry.packedSize || head.unpackedSize != entry.size) return -1;
    // A run that fills fewer than entry.size bytes counts as damaged.
    return unpackData(packed, entry.packedSize, target, entry.size) == int32_t(entry.size) ? 0 : -1;
}

int loadArchiveFile(const ArchiveReader* reader, const uint8_t* storedEntry, uint8_t* target) {
    ArchiveFileEntry entry = loadFileEntry(reader, storedEntry);
    // An empty file has nothing to read. A memory image leaves the stored
    // bytes of an empty file enciphered, packed or not, so they are not
    // looked at in either form.
    if (entry.size == 0) return 0;
    uint32_t start = storedDataStart(reader, entry);
    uint32_t count = storedDataSize(entry);
    if (reader->imageMode != 0) {
        const uint8_t* stored = reader->image + start;
        if (isPackedEntry(entry)) return unpackArchiveFile(entry, stored, target);
        std::memcpy(target, stored, count);
        return 0;
    }
    PlainFile file = openPlainFile(reader->archivePath, 0, 1, 0);
    if (file == nullptr) return -1;
    // An unpacked file is read straight into target; a packed one needs a buffer of packedSize
    // bytes first, at least 1 so the request is never for zero.
    uint8_t* stored = target;
    if (isPackedEntry(entry)) {
        stored = static_cast<uint8_t*>(allocateMemory(count == 0 ? 1 : count, __FILE__, __LINE__));
    }
    int result = -1;
    if (stored != nullptr && seekPlainFile(file, int32_t(start), 0) == 0 &&
        readDeciphered(stored, int32_t(count), file, reader->key,
                       storedDataKeyPosition(reader, entry)) == 0) {
        result = isPackedEntry(entry) ? unpackArchiveFile(entry, stored, target) : 0;
    }
    if (stored != target) freeMemory(stored);
    closePlainFile(file);
    return result;
}
