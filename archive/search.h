// Searches and the current directory, slots 7 to 11 of the file-operation
// table. A pattern whose folder has an archive is searched in that archive
// alone; otherwise the plain folder is. Inside an archive a folder lists ".",
// ".." (below the root) and then its entries in table order.
#pragma once

#include <cstdint>

#include "archive/format.h"
#include "platform/platform.h"

// The name part of an archive search, terminator included.
constexpr int searchPatternSize = 260;

// Behind a search handle, which is the record's address.
struct FindSlot {
    int32_t isArchive;
    int32_t cacheIndex;     // archive searches hold one reference on it
    intptr_t searchHandle;  // the plain search, or the ArchiveFindState
};

struct ArchiveFindState {
    ArchiveReader* archive;
    char pattern[searchPatternSize];  // upper-cased
    const uint8_t* directory;         // a stored directory record
    int32_t nextIndex;
};

// Slots 7 to 11 of the file-operation table, each keeping the contract that
// FileAccessTable (platform/platform.h) gives its slot; only what is the
// archive's own is said here.
int32_t fsChangeDirectory(const char16_t* path);
int32_t fsCurrentDirectory(char16_t* buffer);
intptr_t fsFindFirst(const char16_t* pattern, FoundFileInfo* found);
int32_t fsFindNext(intptr_t search, FoundFileInfo* found);
// Gives back the search's archive too. 0 also for a handle that is no
// search (0 or -1).
int32_t fsFindClose(intptr_t search);

// The search of pattern (8-bit, in the archive's code page, its folder part
// from the root) in the archive: the state's address with the first match in
// found, or -1. The archive's current directory is as it was afterwards.
intptr_t findFirstInArchive(ArchiveReader* archive, const char* pattern, FoundFileInfo* found);
// The next match from nextIndex on into found (when not null), leaving
// nextIndex at the match; -1 when the positions are used up.
int findNextInArchive(ArchiveFindState* state, FoundFileInfo* found);
// 0 when the name matches the pattern, else -1. "*" stops at the first
// occurrence of the byte after it and never goes back; "?" is one byte.
int matchWildcard(const ArchiveReader* archive, const char* name, const char* pattern);
