// One file inside an open archive served as a byte stream, with the results
// of the platform's plain files. Each stream reads the archive through a
// handle of its own on the file that the archive's tables were read from,
// so streams never move each other's position, and a stream never reads
// another archive that has taken the name since. A packed file is unpacked
// whole at open and served from memory; a file stored unpacked is read and
// deciphered as it is asked for, never buffered.
#pragma once

#include <cstdint>

#include "archive/format.h"

struct ArchiveStream {
    // Not owned: the archive lives in the cache, held by the open file.
    ArchiveReader* archive;
    // The file's entry, decoded from the archive's table block.
    ArchiveFileEntry entry;
    // Packed files only: exactly entry.size bytes. Null for unpacked files.
    uint8_t* unpackedBuffer;
    // The packed bytes while a deferred read of them is pending.
    uint8_t* packedBuffer;
    PlainFile streamFile;
    int32_t atEnd;      // 1 once a read found nothing left
    uint32_t position;  // 0 to entry.size
    int32_t asyncRead;
    // 0 none, 1 the packed bytes are being read, 2 a read into the
    // caller's buffer is pending.
    int32_t pendingRead;
    // Archive offset of the packed bytes, or of the last read's first byte.
    int32_t fileOffset;
    uint8_t* pendingBuffer;
    int32_t pendingLength;
};

// Opens the file `path` (8-bit, in the archive's code page, from its root).
// 0, or -1 when it is missing, names a directory, memory runs out, its
// packed form is damaged or the archive file was written anew since its
// tables were read; after -1 nothing is held.
int openArchiveStream(ArchiveStream* stream, ArchiveReader* archive, const char* path,
                      int32_t asyncRead);
// Copies up to count bytes from the position on; the bytes copied. Once the
// archive file was written anew under a file stored unpacked, a read hands
// out none of its bytes: it answers 0 and ends the file.
uint32_t readArchiveStream(ArchiveStream* stream, void* buffer, uint64_t count);
// origin 1 from the position, 2 from the end, anything else from the start;
// the result is clamped to the file. Returns 0 and clears the end flag.
int seekArchiveStream(ArchiveStream* stream, int32_t offset, int32_t origin);
int32_t tellArchiveStream(ArchiveStream* stream);
// -1 once a read found nothing left (until a seek), else 0.
int32_t endOfArchiveStream(ArchiveStream* stream);
// Releases the stream and clears the record. Returns 0.
int closeArchiveStream(ArchiveStream* stream);
// 1 when no deferred read is pending (completing one that has finished),
// 0 while one runs.
int32_t pollArchiveStream(ArchiveStream* stream);
