#include "archive/stream.h"

#include <cstring>

#include "archive/filedata.h"
#include "archive/lookup.h"

namespace {

// Key position of the stored byte at stream position `position` of a file
// stored unpacked. Below version 5 it is the byte's archive offset, which
// readDeciphered takes from the handle when given -1.
int32_t unpackedKeyPosition(const ArchiveStream* stream, uint32_t position) {
    if (stream->archive->header.version < 5) return -1;
    return int32_t(stream->entry.size + position);
}

// The archive offset of the file's first stored byte.
uint32_t dataStart(const ArchiveStream* stream) {
    return storedDataStart(stream->archive, stream->entry);
}

// Whether the archive file still holds what the stream's tables describe,
// checked after each read from it: a change that came before the read
// shows in the file's size or modification time. A file replaced since
// leaves the handle on the old file, which holds what the tables describe;
// its change time is not compared, since losing its name changes that.
bool archiveUnchanged(const ArchiveStream* stream) {
    const PlainFileIdentity& opened = stream->archive->identity;
    PlainFileIdentity now;
    return identifyOpenPlainFile(stream->streamFile, &now) && now.size == opened.size &&
           now.modified == opened.modified;
}

void freeBuffers(ArchiveStream* stream) {
    freeMemory(stream->unpackedBuffer);
    freeMemory(stream->packedBuffer);
    stream->unpackedBuffer = nullptr;
    stream->packedBuffer = nullptr;
}

// A packed form deciphered in memory becomes the file's content; -1 when the
// form is damaged or disagrees with the entry.
int unpackStored(ArchiveStream* stream, uint8_t* packed) {
    return unpackArchiveFile(stream->entry, packed, stream->unpackedBuffer);
}

// Completes a deferred read once the handle is idle; with wait, sleeps until
// it is. false while it still runs (or when the deferred packed form turned
// out damaged, which leaves the stream serving zeros).
bool completePendingRead(ArchiveStream* stream, bool wait) {
    if (stream->asyncRead == 0 || stream->pendingRead == 0) return true;
    while (isPlainFileIdle(stream->streamFile) == 0) {
        if (!wait) return false;
        Sleep(1);
    }
    const ArchiveReader* archive = stream->archive;
    bool version5 = archive->header.version >= 5;
    if (stream->pendingRead == 1) {
        int32_t keyPosition = version5 ? int32_t(stream->entry.size) : stream->fileOffset;
        applyArchiveKey(stream->packedBuffer, stream->entry.packedSize, keyPosition, archive->key);
        if (unpackStored(stream, stream->packedBuffer) != 0) {
            std::memset(stream->unpackedBuffer, 0, stream->entry.size);
        }
        freeMemory(stream->packedBuffer);
        stream->packedBuffer = nullptr;
    } else {
        int32_t keyPosition = stream->fileOffset;
        if (version5) {
            keyPosition = int32_t(stream->entry.size + (uint32_t(stream->fileOffset) - dataStart(stream)));
        }
        applyArchiveKey(stream->pendingBuffer, uint32_t(stream->pendingLength), keyPosition,
                        archive->key);
    }
    stream->pendingRead = 0;
    return true;
}

}  // namespace

int openArchiveStream(ArchiveStream* stream, ArchiveReader* archive, const char* path,
                      int32_t asyncRead) {
    const uint8_t* stored = findFileEntry(archive, path);
    if (stored == nullptr) return -1;
    // The file the tables were read from, not whatever its name leads to
    // by now.
    PlainFile file = reopenPlainFile(archive->archiveFile);
    if (file == nullptr) return -1;

    std::memset(stream, 0, sizeof *stream);
    stream->archive = archive;
    stream->entry = loadFileEntry(archive, stored);
    stream->streamFile = file;
    stream->asyncRead = asyncRead;
    if (!isPackedEntry(stream->entry)) return 0;

    // The whole file is unpacked now, so that later reads and seeks are
    // copies from memory.
    const ArchiveFileEntry& entry = stream->entry;
    stream->unpackedBuffer = static_cast<uint8_t*>(allocateMemory(entry.size, __FILE__, __LINE__));
    auto* packed = static_cast<uint8_t*>(allocateMemory(entry.packedSize, __FILE__, __LINE__));
    stream->fileOffset = int32_t(storedDataStart(archive, entry));
    bool ready = stream->unpackedBuffer != nullptr && packed != nullptr &&
                 seekPlainFile(file, stream->fileOffset, 0) == 0;
    if (ready && asyncRead == 1) {
        readPlainFile(packed, entry.packedSize, 1, file);
        if (archiveUnchanged(stream)) {
            stream->packedBuffer = packed;
            stream->pendingRead = 1;
            return 0;
        }
        ready = false;
    }
    int32_t keyPosition = archive->header.version >= 5 ? int32_t(entry.size) : -1;
    ready = ready &&
            readDeciphered(packed, int32_t(entry.packedSize), file, archive->key, keyPosition) == 0 &&
            archiveUnchanged(stream) && unpackStored(stream, packed) == 0;
    freeMemory(packed);
    if (!ready) {
        freeBuffers(stream);
        closePlainFile(file);
        std::memset(stream, 0, sizeof *stream);
        return -1;
    }
    return 0;
}

uint32_t readArchiveStream(ArchiveStream* stream, void* buffer, uint64_t count) {
    completePendingRead(stream, true);
    if (stream->atEnd != 0) return 0;
    uint32_t size = stream->entry.size;
    if (stream->position == size) {
        stream->atEnd = 1;
        return 0;
    }
    if (count > size - stream->position) count = size - stream->position;
    uint32_t length = uint32_t(count);

    if (length == 0) {
        // Nothing asked for: nothing read, and the position stays.
    } else if (stream->unpackedBuffer != nullptr) {
        std::memcpy(buffer, stream->unpackedBuffer + stream->position, length);
    } else {
        PlainFile file = stream->streamFile;
        uint32_t offset = dataStart(stream) + stream->position;
        stream->fileOffset = int32_t(offset);
        // Sequential reads find the handle where they want it and never seek;
        // a handle that met the end of an archive that shrank is moved too,
        // which clears its end flag.
        if (tellPlainFile(file) != int32_t(offset) || endOfPlainFile(file) != 0) {
            seekPlainFile(file, int32_t(offset), 0);
        }
        // An archive cut short or written anew in place under the open file
        // holds other bytes where the tables point, or none: nothing read
        // from it is handed out, and the file ends there. A read that finds
        // nothing ends it too.
        if (stream->asyncRead == 1) {
            length = uint32_t(readPlainFile(buffer, 1, length, file));
        } else {
            length = readDecipheredPart(buffer, length, file, stream->archive->key,
                                        unpackedKeyPosition(stream, stream->position));
        }
        if (length != 0 && !archiveUnchanged(stream)) {
            std::memset(buffer, 0, length);
            length = 0;
        }
        if (length != 0 && stream->asyncRead == 1) {
            stream->pendingBuffer = static_cast<uint8_t*>(buffer);
            stream->pendingLength = int32_t(length);
            stream->pendingRead = 2;
        }
        if (length == 0) {
            stream->atEnd = 1;
            return 0;
        }
    }
    stream->position += length;
    stream->atEnd = 0;
    return length;
}

int seekArchiveStream(ArchiveStream* stream, int32_t offset, int32_t origin) {
    completePendingRead(stream, true);
    // Sizes stay below 2 GiB, so the sum is taken in 64 bits only to keep a
    // huge offset from wrapping before it is clamped.
    int64_t target = offset;
    if (origin == 1) {
        target += stream->position;
    } else if (origin == 2) {
        target += stream->entry.size;
    }
    stream->atEnd = 0;
    int64_t size = int64_t(int32_t(stream->entry.size));
    if (target > size) target = size;
    if (target < 0) target = 0;
    stream->position = uint32_t(target);
    return 0;
}

int32_t tellArchiveStream(ArchiveStream* stream) {
    completePendingRead(stream, true);
    return int32_t(stream->position);
}

int32_t endOfArchiveStream(ArchiveStream* stream) {
    completePendingRead(stream, true);
    return stream->atEnd != 0 ? -1 : 0;
}

int closeArchiveStream(ArchiveStream* stream) {
    completePendingRead(stream, true);
    freeBuffers(stream);
    if (stream->streamFile != nullptr) closePlainFile(stream->streamFile);
    std::memset(stream, 0, sizeof *stream);
    return 0;
}

int32_t pollArchiveStream(ArchiveStream* stream) {
    return completePendingRead(stream, false) ? 1 : 0;
}
