// The archive reader's one module state: the cache of open archives, the
// extension, the archive that the last resolution found and the open files.
// All zero when the program starts; the file layer starts the module with the
// platform and stops it with the platform (startArchiveFileSystem,
// stopArchiveFileSystem).
#pragma once

#include <cstdint>
#include <mutex>

#include "archive/format.h"

// Lengths count UTF-16 code units, terminator included.
constexpr int maxCachedArchives = 4096;
constexpr int maxOpenFiles = 0x8000;
constexpr int archiveNameLength = 256;  // full paths, components, candidates
constexpr int archiveExtensionSize = 64;

struct CachedArchive {
    // Held by open files and searches; given back only while above 0.
    int32_t referenceCount;
    ArchiveReader reader;
    // The name the archive was opened with: the cache's key, case counting.
    // Empty once the archive is retired: the name led elsewhere, or to the
    // file changed, while files still held it (resolve.cpp).
    char16_t archiveName[archiveNameLength];
};

// One open file of the file table (filetable.h).
struct OpenFileSlot;

struct ArchiveFileSystem {
    int32_t started;
    // Taken by the open and close slots only.
    std::mutex lock;
    // Null slots are free. An entry whose count is 0 stays open until a
    // sweep, or until an acquisition finds its file changed.
    CachedArchive* cache[maxCachedArchives];
    int32_t archiveCount;
    // Without its point, stored as given; empty means the default.
    char16_t extension[archiveExtensionSize];
    int32_t extensionLength;
    // The archive that the last resolution by candidates found. The slot is
    // trusted only while its name still equals lastArchiveName.
    int32_t lastArchiveIndex;
    char16_t lastArchiveName[archiveNameLength];
    int32_t lastPrefixLength;  // 0: nothing remembered
    // The open files, indexed by the low 28 bits of a handle.
    OpenFileSlot* openFiles[maxOpenFiles];
    int32_t openFileCount;
};

extern ArchiveFileSystem archiveFileSystem;
