// Memory-image mode: an archive opened from a caller's buffer that holds the
// whole archive file. The buffer is deciphered in place while the archive is
// open and enciphered again when it is closed; files are used where they lie.
#pragma once

#include <cstdint>

#include "archive/format.h"

// 0, or -1 for a record in use, a header under neither key, a version above
// 5 or an image that breaks a limit of the data model. After -1 the image is
// as it was given. The reason goes to refusal when it is not null (None
// after 0): the same as a file of the image's bytes gets, but for the
// reasons that only an image has (NoImage, ImageTooLarge,
// FileDataInTableBlock, FilesShareBytes).
int openArchiveImage(ArchiveReader* reader, uint8_t* image, uint32_t imageSize, const char* keyString,
                     ArchiveRefusal* refusal = nullptr);
// In version 5, XORs the stored bytes of every file under the directory (a
// stored record of the reader's directory table) with the key; below 5 it
// does nothing. -1 when the record is not in memory-image mode.
int decipherImageFiles(ArchiveReader* reader, const uint8_t* directory);
// The image in memory-image mode, else null.
uint8_t* archiveImage(const ArchiveReader* reader);
// The offset of a file's stored bytes within the archive and its size (the
// unpacked size for a packed file) into the outputs that are not null; -1
// when the path names no file (the outputs stay).
int locateArchiveFile(ArchiveReader* reader, const char* path, uint32_t* position, uint32_t* size);
// closeArchive, then the record is zeroed. Returns 0.
int resetArchiveReader(ArchiveReader* reader);
// Enciphers the caller's image again as it was given; closeArchive's part.
void restoreArchiveImage(ArchiveReader* reader);
