#include "archive/resolve.h"

#include <cstring>

#include "archive/names.h"

ArchiveFileSystem archiveFileSystem;

namespace {

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

size_t textLength(const char16_t* text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

// A text of at most capacity - 1 characters, refusing whatever does not fit.
struct BoundedText {
    char16_t* units;
    size_t capacity;
    size_t length;

    bool append(const char16_t* text, size_t count) {
        if (length + count >= capacity) return false;
        std::memcpy(units + length, text, count * sizeof(char16_t));
        length += count;
        units[length] = 0;
        return true;
    }
    bool append(char16_t unit) { return append(&unit, 1); }
    void cut(size_t newLength) {
        length = newLength;
        units[length] = 0;
    }
};

// ".." removes the last component, but never the drive: walking back from
// the end, a colon stops it and a separator marks the cut.
void dropLastComponent(BoundedText& output) {
    for (size_t i = output.length; i > 0; --i) {
        char16_t unit = output.units[i - 1];
        if (unit == u':') return;
        if (isSeparator(unit)) {
            output.cut(i - 1);
            return;
        }
    }
}

// makeFullUpperPath with its overflow told apart: false when the current
// directory, a component or the result does not fit.
bool buildFullUpperPath(const char16_t* path, char16_t* result) {
    char16_t current[currentDirectoryLength];
    uint32_t currentLength = GetCurrentDirectoryW(currentDirectoryLength, current);
    if (currentLength == 0 || currentLength >= uint32_t(currentDirectoryLength)) return false;
    for (uint32_t i = 0; i < currentLength; ++i) {
        if (isHighSurrogate(current[i]) && current[i + 1] != 0) {
            ++i;
        } else {
            current[i] = upperAscii(current[i]);
        }
    }

    BoundedText output{result, archiveNameLength, 0};
    result[0] = 0;
    if (path == nullptr) return output.append(current, currentLength);

    size_t consumed = 0;
    if ((path[0] == u'\\' && path[1] == u'\\') || (path[0] == u'/' && path[1] == u'/')) {
        if (!output.append(u'\\')) return false;
        consumed = 2;
    } else if (isSeparator(path[0])) {
        if (currentLength < 2 || !output.append(current, 2)) return false;
        consumed = 1;
    } else if (path[0] != 0 && path[1] == u':') {
        char16_t drive[2] = {upperAscii(path[0]), u':'};
        if (!output.append(drive, 2)) return false;
        consumed = path[2] == u'\\' ? 3 : 2;
    } else {
        size_t length = currentLength;
        if (length > 0 && isSeparator(current[length - 1])) --length;
        if (!output.append(current, length)) return false;
    }

    char16_t component[archiveNameLength];
    size_t componentLength = 0;
    const char16_t* p = path + consumed;
    for (;;) {
        char16_t unit = *p;
        if (unit == 0 || isSeparator(unit)) {
            component[componentLength] = 0;
            bool isDot = componentLength == 1 && component[0] == u'.';
            bool isDotDot = componentLength == 2 && component[0] == u'.' && component[1] == u'.';
            if (unit == 0) {
                // A final "." or ".." stays as it is.
                if (componentLength == 0) return true;
                return output.append(u'\\') && output.append(component, componentLength);
            }
            if (isDotDot) {
                dropLastComponent(output);
            } else if (componentLength != 0 && !isDot) {
                if (!output.append(u'\\') || !output.append(component, componentLength)) {
                    return false;
                }
            }
            componentLength = 0;
            ++p;
            continue;
        }
        size_t width = isHighSurrogate(unit) && p[1] != 0 ? 2 : 1;
        if (componentLength + width >= size_t(archiveNameLength)) return false;
        component[componentLength++] = upperAscii(unit);
        if (width == 2) component[componentLength++] = p[1];
        p += width;
    }
}

const char16_t* currentExtension() {
    return archiveFileSystem.extensionLength != 0 ? archiveFileSystem.extension
                                                  : defaultArchiveExtension;
}

// The slot's archive when it is cached under exactly this name. A retired
// archive has no name, and nothing reaches it.
bool slotHolds(int32_t slot, const char16_t* name) {
    const CachedArchive* entry = archiveFileSystem.cache[slot];
    return entry != nullptr && entry->archiveName[0] != 0 &&
           lstrcmpW(entry->archiveName, name) == 0;
}

// Whether the name still leads to the file that the cached archive's tables
// were read from, unchanged since: one look at the file, its tables not
// read again. An archive replaced (a repack renames a new one over the
// old), written anew in place, or shadowed by a case variant of its name
// that the name now leads to, fails it.
bool stillCurrent(const CachedArchive* entry) {
    PlainFileIdentity now;
    return identifyPlainFile(entry->archiveName, &now) && now == entry->reader.identity;
}

void closeCachedArchive(int32_t slot) {
    ArchiveFileSystem& fs = archiveFileSystem;
    CachedArchive* entry = fs.cache[slot];
    closeArchive(&entry->reader);
    freeMemory(entry);
    fs.cache[slot] = nullptr;
    --fs.archiveCount;
}

// A cached archive that is no longer current is never handed out again.
// Nobody holding it, it closes at once; else the files and searches that
// hold it read on through it, and it closes with the last of them.
void retireCachedArchive(int32_t slot) {
    CachedArchive* entry = archiveFileSystem.cache[slot];
    if (entry->referenceCount <= 0) {
        closeCachedArchive(slot);
    } else {
        entry->archiveName[0] = 0;
    }
}

// The first remembered archive or candidate that serves the full path: its
// slot (with a reference) and where the in-archive path starts within it.
int findArchiveFor(const char16_t* full, int32_t* slot, const char16_t** rest) {
    ArchiveFileSystem& fs = archiveFileSystem;
    size_t prefix = size_t(fs.lastPrefixLength);
    if (prefix != 0) {
        size_t i = 0;
        while (i < prefix && full[i] != 0 && full[i] == fs.lastArchiveName[i]) ++i;
        if (i == prefix && isSeparator(full[prefix])) {
            *slot = acquireArchive(fs.lastArchiveName, fs.lastArchiveIndex);
            if (*slot == -1) return noArchive;
            // Opened again after a change, it may stand in another slot.
            fs.lastArchiveIndex = *slot;
            *rest = full + prefix + 1;
            return 0;
        }
    }

    char16_t candidateUnits[archiveNameLength];
    BoundedText candidate{candidateUnits, archiveNameLength, 0};
    candidateUnits[0] = 0;
    const char16_t* p = full;
    if (full[0] == u'\\' && full[1] == u'\\') {
        candidate.append(full, 2);
        p += 2;
    }
    const char16_t* extension = currentExtension();
    for (;;) {
        if (*p == 0) return noArchive;
        const char16_t* component = p;
        while (*p != 0 && !isSeparator(*p)) p += isHighSurrogate(*p) && p[1] != 0 ? 2 : 1;
        // The file name itself is never a candidate.
        if (*p == 0 || p == component) return noArchive;
        size_t prefixLength = candidate.length;
        size_t folderLength = prefixLength + size_t(p - component);
        if (!candidate.append(component, size_t(p - component)) || !candidate.append(u'.') ||
            !candidate.append(extension, textLength(extension))) {
            return pathTooLong;
        }
        int32_t found = acquireArchive(candidateUnits, -1);
        if (found != -1) {
            lstrcpyW(fs.lastArchiveName, candidateUnits);
            fs.lastPrefixLength = int32_t(folderLength);
            fs.lastArchiveIndex = found;
            *slot = found;
            *rest = p + 1;
            return 0;
        }
        candidate.cut(folderLength);
        if (!candidate.append(u'\\')) return pathTooLong;
        ++p;
    }
}

}  // namespace

int setArchiveExtension(const char16_t* text) {
    ArchiveFileSystem& fs = archiveFileSystem;
    size_t length = 0;
    if (text != nullptr) {
        while (length < size_t(archiveExtensionSize) && text[length] != 0) ++length;
    }
    if (length == 0 || length >= size_t(archiveExtensionSize)) {
        fs.extension[0] = 0;
        fs.extensionLength = 0;
        return 0;
    }
    std::memcpy(fs.extension, text, length * sizeof(char16_t));
    fs.extension[length] = 0;
    fs.extensionLength = int32_t(length);
    return 0;
}

int makeFullUpperPath(const char16_t* path, char16_t* output) {
    if (!buildFullUpperPath(path, output)) output[0] = 0;
    return 0;
}

int resolveArchivePath(const char16_t* path, int32_t* cacheIndex, char* inArchivePath) {
    char16_t full[archiveNameLength];
    if (!buildFullUpperPath(path, full)) return pathTooLong;
    int32_t slot = -1;
    const char16_t* rest = nullptr;
    int result = findArchiveFor(full, &slot, &rest);
    if (result != 0) return result;
    if (inArchivePath != nullptr) {
        uint32_t codePage = archiveFileSystem.cache[slot]->reader.header.codePage;
        if (!toInArchivePath(codePage, rest, inArchivePath, inArchivePathSize)) {
            releaseArchive(slot);
            return pathTooLong;
        }
    }
    *cacheIndex = slot;
    return 0;
}

int acquireArchive(const char16_t* name, int32_t hint) {
    ArchiveFileSystem& fs = archiveFileSystem;
    int32_t cached = -1;
    int32_t freeSlot = -1;
    if (hint >= 0 && hint < maxCachedArchives && slotHolds(hint, name)) {
        cached = hint;
    } else {
        int32_t visited = 0;
        for (int32_t slot = 0; slot < maxCachedArchives && visited < fs.archiveCount; ++slot) {
            if (fs.cache[slot] == nullptr) {
                freeSlot = slot;
                continue;
            }
            ++visited;
            if (slotHolds(slot, name)) {
                cached = slot;
                break;
            }
        }
    }
    if (cached != -1) {
        if (stillCurrent(fs.cache[cached])) {
            ++fs.cache[cached]->referenceCount;
            return cached;
        }
        retireCachedArchive(cached);
        if (fs.cache[cached] == nullptr) freeSlot = cached;
    }
    if (fs.archiveCount == maxCachedArchives) {
        sweepArchiveCache();
        if (fs.archiveCount == maxCachedArchives) return -1;
    }
    if (freeSlot == -1) {
        freeSlot = 0;
        while (fs.cache[freeSlot] != nullptr) ++freeSlot;
    }
    if (textLength(name) >= size_t(archiveNameLength)) return -1;

    ArchiveReader reader;
    clearArchiveReader(&reader);
    if (openArchiveFile(&reader, name, nullptr) < 0) return -1;
    auto* entry = static_cast<CachedArchive*>(allocateMemory(sizeof(CachedArchive), "", 0));
    if (entry == nullptr) {
        closeArchive(&reader);
        return -1;
    }
    entry->referenceCount = 1;
    entry->reader = reader;
    lstrcpyW(entry->archiveName, name);
    fs.cache[freeSlot] = entry;
    ++fs.archiveCount;
    return freeSlot;
}

ArchiveReader* cachedArchiveReader(int32_t cacheIndex) { return &archiveFileSystem.cache[cacheIndex]->reader; }

void releaseArchive(int32_t cacheIndex) {
    if (cacheIndex < 0 || cacheIndex >= maxCachedArchives) return;
    CachedArchive* entry = archiveFileSystem.cache[cacheIndex];
    if (entry == nullptr) return;
    if (entry->referenceCount != 0) --entry->referenceCount;
    // No resolution reaches a retired archive again: kept for a sweep, it
    // would only hold its tables and the file a repack has removed.
    if (entry->referenceCount <= 0 && entry->archiveName[0] == 0) closeCachedArchive(cacheIndex);
}

void sweepArchiveCache() {
    ArchiveFileSystem& fs = archiveFileSystem;
    int32_t cached = fs.archiveCount;
    int32_t visited = 0;
    for (int32_t slot = 0; slot < maxCachedArchives && visited < cached; ++slot) {
        CachedArchive* entry = fs.cache[slot];
        if (entry == nullptr) continue;
        ++visited;
        if (entry->referenceCount <= 0) closeCachedArchive(slot);
    }
}

int startArchiveFileSystem() {
    ArchiveFileSystem& fs = archiveFileSystem;
    if (fs.started == 1) return -1;
    sweepArchiveCache();
    fs.started = 1;
    return 0;
}

int stopArchiveFileSystem() {
    ArchiveFileSystem& fs = archiveFileSystem;
    if (fs.started == 0) return -1;
    sweepArchiveCache();
    fs.started = 0;
    return 0;
}
