// Which archive serves a path: the full, upper-cased path, then an archive
// named after each of its folders from the root down (Z:.dat, Z:\HOME.dat,
// ...), the first that opens. Open archives stay in a cache, and the last one
// found is remembered so that further files under its folder probe nothing.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/format.h"
#include "archive/state.h"

// Lengths count UTF-16 code units, terminator included.
constexpr int currentDirectoryLength = 260;  // as the current directory is read
constexpr int inArchivePathSize = 512;       // bytes in the archive's code page

// The extension used while none is set.
inline constexpr char16_t defaultArchiveExtension[] = u"DXA";

// Results of resolveArchivePath besides 0 (an archive serves the path).
constexpr int noArchive = -1;
// The path, a candidate or the in-archive path does not fit its buffer: the
// file counts as missing, and the plain file system is not consulted either.
constexpr int pathTooLong = -2;

// The full path in upper case (ASCII letters only) with backslashes, "." and
// empty components dropped and ".." folded (never above the drive), into 256
// characters. A null path gives the current directory. Returns 0; a result
// or current directory that does not fit leaves output empty.
int makeFullUpperPath(const char16_t* path, char16_t* output);

// 0: cacheIndex holds the slot of the archive that serves path, with one more
// reference that the caller gives back, and inArchivePath (512 bytes, or null)
// the rest of the path in the archive's code page. noArchive or pathTooLong:
// nothing is held and neither output is written.
int resolveArchivePath(const char16_t* path, int32_t* cacheIndex, char* inArchivePath);

// The cache slot of the archive file `name` with one more reference,
// opening it when it is not cached; hint is a slot to look at first, or -1.
// A cached archive is handed out only while the name leads to the file its
// tables were read from, unchanged; else it is retired and the name opened
// afresh. -1 when it does not open or the cache is full of referenced
// archives.
int acquireArchive(const char16_t* name, int32_t hint);
// The open archive of a cache slot that the caller holds a reference on.
ArchiveReader* cachedArchiveReader(int32_t cacheIndex);
// Gives back one reference of a cache slot, never going below 0; a retired
// archive closes with its last reference.
void releaseArchive(int32_t cacheIndex);
// Closes every cached archive that nobody references.
void sweepArchiveCache();

// 0, or -1 when already started (resp. not started).
int startArchiveFileSystem();
int stopArchiveFileSystem();
