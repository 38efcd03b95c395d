// A file's whole content out of an open archive: its stored bytes read and
// deciphered (or taken from a memory image where they lie) and, for a
// packed file, unpacked.
#pragma once

#include <cstdint>

#include "archive/format.h"

// Unpacks a packed file's deciphered PackedData (entry.packedSize bytes)
// into target (entry.size bytes). -1 when the form's head or codes disagree
// with the entry: another unpacked or packed size, or codes that are damaged
// or fill fewer bytes.
int unpackArchiveFile(const ArchiveFileEntry& entry, const uint8_t* packed, uint8_t* target);
// Reads the whole file of a stored entry into target (the entry's size in
// bytes). A file-backed archive is opened again by its path, as a stream
// does. 0, or -1 when it cannot be read or its packed form is damaged; an
// empty file answers 0 without a read.
int loadArchiveFile(const ArchiveReader* reader, const uint8_t* storedEntry, uint8_t* target);
