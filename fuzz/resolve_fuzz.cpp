// Path resolution, the file-operation table's open and search slots, and
// name lookup inside an archive, on arbitrary wide and 8-bit texts against
// a fixed folder of archives: every result fits its buffer, and every
// reference and handle taken is given back.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/sample_archives.h"

namespace {

ArchiveReader fixedArchive;

void checkFullPath(const char16_t* path) {
    char16_t full[archiveNameLength + 8];
    for (char16_t& unit : full) unit = 0xFFFF;
    makeFullUpperPath(path, full);
    size_t length = 0;
    while (length < archiveNameLength && full[length] != 0) ++length;
    fuzzCheck(length < archiveNameLength, "the full path ends inside its 256 characters");
    fuzzCheck(full[archiveNameLength] == 0xFFFF, "nothing is written past the 256 characters");
    // A unit from 0xD800 to 0xDBFF takes the unit after it along, whatever
    // that unit is, so the rules below hold for the units outside pairs.
    std::vector<bool> paired(length + 1, false);
    for (size_t i = 0; i + 1 < length; ++i) {
        if (full[i] >= 0xD800 && full[i] <= 0xDBFF) paired[++i] = true;
    }
    for (size_t i = 0; i < length; ++i) {
        if (paired[i]) continue;
        fuzzCheck(full[i] != u'/', "the full path has backslashes only");
        fuzzCheck(full[i] < u'a' || full[i] > u'z', "the full path is upper-cased");
        // Only a UNC path starts with two backslashes.
        if (i > 1 && full[i] == u'\\' && !paired[i - 1]) {
            fuzzCheck(full[i - 1] != u'\\', "no empty component");
        }
    }
    // Resolving a full path on a drive again changes nothing. (A UNC start
    // keeps one backslash, which a ".." may remove or which may stand alone;
    // either then reads as a path from the current drive's root.)
    if (length < 2 || full[0] == u'\\' || full[1] != u':') return;
    char16_t again[archiveNameLength];
    makeFullUpperPath(full, again);
    fuzzCheck(std::u16string(again) == std::u16string(full), "a full path is its own full path");
}

int referencesHeld() {
    int held = 0;
    for (CachedArchive* entry : archiveFileSystem.cache) {
        if (entry != nullptr) held += entry->referenceCount;
    }
    return held;
}

void checkResolution(const char16_t* path) {
    int32_t slot = -7;
    char inArchive[inArchivePathSize + 8];
    std::memset(inArchive, 0x5A, sizeof inArchive);
    int result = resolveArchivePath(path, &slot, inArchive);
    fuzzCheck(result == 0 || result == noArchive || result == pathTooLong, "a known answer");
    if (result != 0) {
        fuzzCheck(slot == -7, "a failed resolution writes no slot");
        fuzzCheck(uint8_t(inArchive[0]) == 0x5A, "a failed resolution writes no path");
        return;
    }
    fuzzCheck(slot >= 0 && slot < maxCachedArchives && archiveFileSystem.cache[slot] != nullptr,
              "the slot holds an archive");
    fuzzCheck(archiveFileSystem.cache[slot]->referenceCount >= 1, "the caller holds a reference");
    fuzzCheck(std::memchr(inArchive, 0, inArchivePathSize) != nullptr,
              "the in-archive path ends inside its 512 bytes");
    fuzzCheck(uint8_t(inArchive[inArchivePathSize]) == 0x5A, "nothing is written past 512 bytes");
    releaseArchive(slot);
}

void checkTable(const char16_t* path, uint8_t flags) {
    const FileAccessTable& table = archiveFileAccessTable();
    FileHandle handle = table.open(path, flags & 1, 0, (flags >> 1) & 1);
    if (handle != 0) {
        uint8_t buffer[64];
        uint64_t blocks = table.read(buffer, 1, sizeof buffer, handle);
        fuzzCheck(blocks <= sizeof buffer, "a read returns at most the blocks asked for");
        fuzzCheck(table.close(handle) == 0, "an open handle closes");
    }
    FoundFileInfo found{};
    intptr_t search = table.findFirst(path, &found);
    if (search != -1) {
        for (int i = 0; i < 8 && table.findNext(search, &found) == 0; ++i) {
            fuzzCheck(std::u16string(found.fileName).size() < 260, "a found name fits");
        }
        table.findClose(search);
    }
}

// The 8-bit text as a lookup and a search pattern inside the fixed archive.
void checkLookup(const std::string& text) {
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    const uint8_t* entry = findFileEntry(&fixedArchive, exact.get());
    fuzzCheck(fixedArchive.currentDirectory == fixedArchive.directoryTable,
              "a lookup leaves the current directory at the root");
    if (entry != nullptr) {
        fuzzCheck(entry >= fixedArchive.fileTable && entry < fixedArchive.directoryTable,
                  "an entry lies in the file table");
    }
    FoundFileInfo found{};
    intptr_t search = findFirstInArchive(&fixedArchive, exact.get(), &found);
    fuzzCheck(fixedArchive.currentDirectory == fixedArchive.directoryTable,
              "a search leaves the current directory at the root");
    if (search != -1) {
        auto* state = reinterpret_cast<ArchiveFindState*>(search);
        for (int i = 0; i < 16 && findNextInArchive(state, &found) == 0; ++i) ++state->nextIndex;
        freeMemory(state);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enterScratchFolder("RESOLVE");
    std::vector<uint8_t> data = sampleArchive({});
    writeWholeFile("DATA.dat", data.data(), data.size());
    ArchiveOptions older;
    older.version = 3;
    older.secondKey = true;
    std::vector<uint8_t> inner = sampleArchive(older);
    writeWholeFile("SUB/DEEP.dat", inner.data(), inner.size());
    const char plain[] = "a plain file beside the archives";
    writeWholeFile("SUB/PLAIN/NOTE.TXT", reinterpret_cast<const uint8_t*>(plain), sizeof plain);
    setArchiveExtension(u"dat");
    openArchiveFile(&fixedArchive, u"DATA.dat", nullptr);
    return 0;
}

// Input: a flags byte (bit 0 the text is 8-bit, bit 1 an extension of its
// own, bits 2-3 the open's flags), the extension as a length-prefixed text
// when chosen, then the text: 8-bit bytes, or UTF-16 units (little-endian).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    uint8_t flags = input.byte();
    if (flags & 2) setArchiveExtension(plainExtension(wideOf(input.text())).c_str());
    std::vector<uint8_t> rest = input.bytes(size);
    std::string narrow(rest.begin(), rest.end());
    narrow = narrow.substr(0, narrow.find('\0'));
    std::u16string wide;
    if (flags & 1) {
        wide = wideOf(narrow);
    } else {
        for (size_t i = 0; i + 1 < rest.size(); i += 2) {
            char16_t unit = char16_t(rest[i] | rest[i + 1] << 8);
            if (unit == 0) break;
            wide += unit;
        }
    }
    // A heap copy of exactly its length, so that a read past the
    // terminator is caught.
    std::unique_ptr<char16_t[]> path(new char16_t[wide.size() + 1]);
    std::memcpy(path.get(), wide.c_str(), (wide.size() + 1) * sizeof(char16_t));

    checkFullPath(path.get());
    // Resolution opens only files named after a folder with the extension,
    // which the extension's letters keep harmless; the table's slots open
    // any plain file, so they get paths inside the scratch folder only.
    checkResolution(path.get());
    if (insideScratchFolder(path.get())) checkTable(path.get(), uint8_t(flags >> 2));
    checkLookup(narrow);
    fuzzCheck(referencesHeld() == 0, "every reference is given back");
    fuzzCheck(archiveFileSystem.openFileCount == 0, "every file is closed");
    setArchiveExtension(u"dat");
    return 0;
}
