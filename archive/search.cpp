/*
 * Serves the file layer's directory searches and current-directory calls. fsFindFirst resolves the
 * pattern to a cached archive or to the plain file system, and its handle is the address of a heap
 * FindSlot that records which one it is. An archive search also holds a heap ArchiveFindState: the
 * reader, the directory reached, the upper-cased name pattern and the next position to test.
 * findNextInArchive scans "." and ".." and then the stored entries against that pattern.
 * fsFindClose must end each search, because it frees both records and gives back the archive
 * reference that resolution took.
 */
#include "archive/search.h"

#include <cstring>

#include "archive/lookup.h"
#include "archive/resolve.h"

namespace {

// Counts UTF-16 units with the terminator, so at most 259 characters.
constexpr int fileNameSize = 260;  // FoundFileInfo::fileName

// The candidates of a directory: "." at 0, ".." at 1 below the root, then
// its entries from position `first`.
struct DirectoryPositions {
    // Position of the first stored entry: 1 at the root, where only "." precedes it, and 2 below,
    // where ".." follows.
    uint32_t first;
    uint32_t end;
    ArchiveDirectoryRecord record;
};

// For example, a subdirectory with 3 entries gives first 2 and end 5, so positions 0 to 4 are
// tested.
DirectoryPositions positionsOf(const uint8_t* directory) {
    DirectoryPositions positions;
    positions.record = loadDirectoryRecord(directory);
    positions.first = positions.record.parentOffset == noParent ? 1 : 2;
    positions.end = positions.first + positions.record.entryCount;
    return positions;
}

// position must lie in [first, end). With first 2 and position 4 this is the third stored entry,
// at twice the version's entry size past the directory's first entry.
const uint8_t* storedEntryAt(const ArchiveReader* archive, const DirectoryPositions& positions,
                             uint32_t position) {
    return archive->fileTable + positions.record.firstEntryOffset +
           (position - positions.first) * fileEntrySize(archive->header.version);
}

void clearDate(FileDate* date) { *date = FileDate{}; }

// The name into fileName in the archive's code page; a name that needs more
// than 259 characters keeps its first 259 (never half a surrogate pair).
void setFoundName(const ArchiveReader* archive, const char* name, FoundFileInfo* found) {
    uint32_t codePage = archive->header.codePage;
    // Asks only for the length, in units, terminator included; 0 or less means the name cannot be
    // converted.
    int needed = MultiByteToWideChar(codePage, 0, name, -1, nullptr, 0);
    if (needed > 0 && needed <= fileNameSize) {
        MultiByteToWideChar(codePage, 0, name, -1, found->fileName, fileNameSize);
        return;
    }
    found->fileName[0] = 0;
    // An unconvertible name is reported with an empty fileName.
    if (needed <= 0) return;
    auto* wide = static_cast<char16_t*>(allocateMemory(size_t(needed) * sizeof(char16_t), __FILE__, __LINE__));
    if (wide == nullptr) return;
    MultiByteToWideChar(codePage, 0, name, -1, wide, needed);
    // 259 units are kept. When unit 258 (index 257) is a high surrogate, it is dropped as well,
    // leaving 258 so that no pair is split.
    int kept = fileNameSize - 1;
    if (wide[kept - 1] >= 0xD800 && wide[kept - 1] <= 0xDBFF) --kept;
    std::memcpy(found->fileName, wide, size_t(kept) * sizeof(char16_t));
    found->fileName[kept] = 0;
    freeMemory(wide);
}

void fillDotEntry(const char* name, FoundFileInfo* found) {
    size_t length = std::strlen(name);
    // Widens each byte to one unit, terminator included; this holds for the ASCII dots passed
    // here.
    for (size_t i = 0; i <= length; ++i) found->fileName[i] = char16_t(name[i]);
    found->isDirectory = 1;
    found->fileSize = 0;
    clearDate(&found->creationDate);
    clearDate(&found->lastWriteDate);
}

void fillEntry(const ArchiveReader* archive, const uint8_t* stored, FoundFileInfo* found) {
    ArchiveFileEntry entry = loadFileEntry(archive, stored);
    ArchiveNameRecord name = loadNameRecord(archive, entry.nameOffset);
    setFoundName(archive, reinterpret_cast<const char*>(name.storedName), found);
    found->isDirectory = (entry.attributes & directoryAttribute) != 0 ? 1 : 0;
    // Widened as unsigned before it becomes signed.
    found->fileSize = int64_t(uint64_t{entry.size});
    fileTimeToLocalDate(entry.creationTime, &found->creationDate);
    fileTimeToLocalDate(entry.lastWriteTime, &found->lastWriteDate);
}

FindSlot* findSlotOf(intptr_t search) {
    // -1 is what fsFindFirst returns on failure. Any other value except 0 is taken as the FindSlot
    // address it returned.
    if (search == -1 || search == 0) return nullptr;
    return reinterpret_cast<FindSlot*>(search);
}

}  // namespace

int32_t fsChangeDirectory(const char16_t* path) {
    // The platform call's result is ignored, so 0 comes back even when the directory does not
    // change.
    SetCurrentDirectoryW(path);
    return 0;
}

int32_t fsCurrentDirectory(char16_t* buffer) {
    // The caller's buffer must hold 256 units; the call's result is not checked.
    GetCurrentDirectoryW(256, buffer);
    return 0;
}

intptr_t fsFindFirst(const char16_t* pattern, FoundFileInfo* found) {
    auto* slot = static_cast<FindSlot*>(allocateMemory(sizeof(FindSlot), __FILE__, __LINE__));
    if (slot == nullptr) return -1;
    *slot = FindSlot{};
    char inArchivePattern[inArchivePathSize];
    // Writes cacheIndex only when it returns 0, and that result carries one archive reference.
    int resolved = resolveArchivePath(pattern, &slot->cacheIndex, inArchivePattern);
    if (resolved == noArchive) {
        slot->isArchive = 0;
        // Only noArchive reaches the plain file system. pathTooLong falls to the last branch, and
        // the path counts as missing.
        slot->searchHandle = findFirstPlainFile(pattern, found);
    } else if (resolved == 0) {
        // Only the archive is searched, even when a plain folder of the same
        // name lies beside it.
        slot->isArchive = 1;
        ArchiveReader* reader = cachedArchiveReader(slot->cacheIndex);
        slot->searchHandle = findFirstInArchive(reader, inArchivePattern, found);
    } else {
        slot->searchHandle = -1;
    }
    // Only an archive search holds a reference to give back. A failed plain search left nothing
    // open.
    if (slot->searchHandle == -1) {
        if (slot->isArchive == 1) releaseArchive(slot->cacheIndex);
        freeMemory(slot);
        return -1;
    }
    return reinterpret_cast<intptr_t>(slot);
}

int32_t fsFindNext(intptr_t search, FoundFileInfo* found) {
    FindSlot* slot = findSlotOf(search);
    if (slot == nullptr) return -1;
    // A plain search hands out the platform's handle unchanged.
    if (slot->isArchive == 0) return findNextPlainFile(slot->searchHandle, found);
    auto* state = reinterpret_cast<ArchiveFindState*>(slot->searchHandle);
    if (findNextInArchive(state, found) == -1) return -1;
    // The match left nextIndex on the matched position, so the next call starts past it.
    ++state->nextIndex;
    return 0;
}

int32_t fsFindClose(intptr_t search) {
    FindSlot* slot = findSlotOf(search);
    if (slot == nullptr) return 0;
    if (slot->isArchive == 1) {
        // The state is freed before the release, which may close a retired archive whose reader
        // the state points to.
        freeMemory(reinterpret_cast<ArchiveFindState*>(slot->searchHandle));
        releaseArchive(slot->cacheIndex);
    } else {
        findClosePlainFile(slot->searchHandle);
    }
    freeMemory(slot);
    return 0;
}

intptr_t findFirstInArchive(ArchiveReader* archive, const char* pattern, FoundFileInfo* found) {
    auto* state = static_cast<ArchiveFindState*>(allocateMemory(sizeof(ArchiveFindState), __FILE__, __LINE__));
    if (state == nullptr) return -1;
    // Points into the cache entry, so it stays valid only while the search's reference is held.
    state->archive = archive;

    // The last backslash, slash or colon splits the folder from the name.
    const auto* bytes = reinterpret_cast<const uint8_t*>(pattern);
    size_t split = 0;
    bool hasSplit = false;
    size_t length = 0;
    while (bytes[length] != 0) {
        // A two-byte character is stepped over whole, so its second byte is never taken for a
        // separator.
        if (startsTwoByteCharacter(bytes + length, archive->charset)) {
            length += 2;
            continue;
        }
        if (bytes[length] == '\\' || bytes[length] == '/' || bytes[length] == ':') {
            split = length;
            hasSplit = true;
        }
        ++length;
    }
    // For example, "DATA\*.BMP" splits at 4, giving folder "DATA" and pattern "*.BMP"; "C:*.TXT"
    // gives folder "C".
    size_t nameStart = hasSplit ? split + 1 : 0;
    size_t folderLength = hasSplit ? split : 0;
    char folder[inArchivePathSize];
    // Both buffers need room for a terminator, hence >=.
    if (folderLength >= sizeof folder || length - nameStart >= sizeof state->pattern) {
        freeMemory(state);
        return -1;
    }
    std::memcpy(folder, pattern, folderLength);
    folder[folderLength] = 0;
    std::memcpy(state->pattern, pattern + nameStart, length - nameStart + 1);
    // Stored search names are upper-case. Upper-casing by the archive's own rule makes folder and
    // pattern compare like them.
    upperCaseName(archive->charset, folder);
    upperCaseName(archive->charset, state->pattern);

    state->directory = archive->currentDirectory;
    if (folderLength != 0) {
        const uint8_t* remembered = archive->currentDirectory;
        // The walk moves the shared current directory. Putting it back right away means other
        // files and searches see it unchanged.
        int walked = changeArchiveDirectory(archive, folder, nullptr);
        state->directory = archive->currentDirectory;
        archive->currentDirectory = remembered;
        if (walked != 0) {
            freeMemory(state);
            return -1;
        }
    }
    // Position 0 is ".", so the first call tests from the start.
    state->nextIndex = 0;
    if (findNextInArchive(state, found) == -1) {
        freeMemory(state);
        return -1;
    }
    ++state->nextIndex;
    return reinterpret_cast<intptr_t>(state);
}

int findNextInArchive(ArchiveFindState* state, FoundFileInfo* found) {
    const ArchiveReader* archive = state->archive;
    DirectoryPositions positions = positionsOf(state->directory);
    // A search that already passed its last match ends here without a scan.
    if (uint32_t(state->nextIndex) >= positions.end) return -1;
    uint32_t position = uint32_t(state->nextIndex);
    const uint8_t* stored = nullptr;
    for (; position < positions.end; ++position) {
        if (position == 0) {
            if (matchWildcard(archive, ".", state->pattern) == 0) break;
        } else if (position == 1 && positions.first == 2) {
            if (matchWildcard(archive, "..", state->pattern) == 0) break;
        } else {
            stored = storedEntryAt(archive, positions, position);
            // Matching uses the entry's search name, while fillEntry reports its stored name.
            ArchiveNameRecord name = loadNameRecord(archive, loadU32(stored + fileEntryLayout::nameOffset));
            if (matchWildcard(archive, reinterpret_cast<const char*>(name.searchName),
                              state->pattern) == 0) {
                break;
            }
        }
    }
    // Kept even when no entry matches, so every later call returns -1 at once.
    state->nextIndex = int32_t(position);
    if (position == positions.end) return -1;
    // With found null, the search only advances to the match.
    if (found != nullptr) {
        if (position < positions.first) {
            fillDotEntry(position == 0 ? "." : "..", found);
        } else {
            fillEntry(archive, stored, found);
        }
    }
    return 0;
}

// Returns 0 for a match and -1 otherwise. A star skips only to the first occurrence of the byte
// after it: "*.BMP" against "A.B.BMP" stops at the first point, and "BMP" then fails against
// "B.BMP".
int matchWildcard(const ArchiveReader* archive, const char* name, const char* pattern) {
    const auto* n = reinterpret_cast<const uint8_t*>(name);
    const auto* p = reinterpret_cast<const uint8_t*>(pattern);
    for (;;) {
        if (*p == 0 && *n == 0) return 0;
        if (startsTwoByteCharacter(p, archive->charset)) {
            // A differing first byte settles it before the name's second
            // byte is read, so a name ending here is never read past.
            if (n[0] != p[0] || n[1] != p[1]) return -1;
            p += 2;
            n += 2;
        } else if (*p == '*') {
            while (*p == '*') ++p;
            // A trailing star matches whatever remains of the name, even nothing.
            if (*p == 0) return 0;
            // Only the first occurrence of the stop byte is tried.
            uint8_t stop = *p;
            while (*n != 0 && *n != stop) ++n;
            // The stop byte never occurs in the rest of the name, so nothing can match.
            if (*n == 0) return -1;
            ++p;
            ++n;
        } else if (*p == '?') {
            if (*n == 0) return -1;
            ++p;
            ++n;
        } else {
            if (*p != *n) return -1;
            ++p;
            ++n;
        }
        // After each step, a finished pattern needs a finished name, and a finished name with
        // pattern left fails.
        if (*p == 0) return *n == 0 ? 0 : -1;
        if (*n == 0) return -1;
    }
}
