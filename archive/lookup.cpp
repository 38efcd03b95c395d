// Names are matched through the three values the name table stores for each
// entry: the length in 4-byte units and the byte sum turn most entries away
// before a byte of the name is compared.
#include "archive/lookup.h"

#include <cstring>

namespace {

// Both the backslash and the slash divide a path.
bool isSeparator(uint8_t byte) { return byte == '\\' || byte == '/'; }

uint8_t upperAsciiByte(uint8_t byte) { return byte >= 'a' && byte <= 'z' ? uint8_t(byte - 'a' + 'A') : byte; }

// Searches only the current directory's entries, and only those whose directory bit matches
// `directory`, so a file and a folder of the same name are told apart. Unit count and byte sum are
// compared before the bytes, so most entries are dropped on two 16-bit reads; the result points at
// the stored entry, null when none matches.
const uint8_t* matchEntry(const ArchiveReader* reader, const SearchKey& key, bool directory) {
    ArchiveDirectoryRecord current = loadDirectoryRecord(reader->currentDirectory);
    uint32_t entrySize = fileEntrySize(reader->header.version);
    const uint8_t* stored = reader->fileTable + current.firstEntryOffset;
    for (uint32_t i = 0; i < current.entryCount; ++i, stored += entrySize) {
        bool isDirectory = (loadU32(stored + fileEntryLayout::attributes) & directoryAttribute) != 0;
        if (isDirectory != directory) continue;
        const uint8_t* name = reader->nameTable + loadU32(stored + fileEntryLayout::nameOffset);
        if (loadU16(name + nameRecordLayout::unitCount) != key.unitCount) continue;
        if (loadU16(name + nameRecordLayout::byteSum) != key.byteSum) continue;
        const size_t width = size_t{key.unitCount} * nameUnitSize;
        // The key's padding zeros are compared too, which works because makeSearchKey pads the key
        // to whole units with zeros.
        if (std::memcmp(name + nameRecordLayout::searchName, key.searchName, width) == 0) return stored;
    }
    return nullptr;
}

// Whether the path ends right behind the component that ends at `end`, or
// after one more separator.
bool lastComponentEndsAt(const uint8_t* end) {
    // The `||` reads end[1] only when *end is a separator, never past the terminator.
    return *end == 0 || end[1] == 0;
}

// The walk of a path with separators. `stop` receives where the component
// that ended the walk ends.
int walkPath(ArchiveReader* reader, const uint8_t* path, SearchKey* key, const uint8_t** stop) {
    const uint8_t* component = path;
    for (;;) {
        size_t length = buildSearchKey(reader, reinterpret_cast<const char*>(component), key);
        const uint8_t* end = component + length;
        *stop = end;
        // No characters but not at the end means the component starts with a separator.
        if (length == 0 && *end != 0) {
            // A leading or doubled separator starts again at the root.
            reader->currentDirectory = reader->directoryTable;
        } else if (enterSubdirectory(reader, *key) != 0) {
            // `stop` is left at the end of the component that could not be entered, which
            // findFileEntry relies on.
            return -1;
        }
        if (lastComponentEndsAt(end)) return 0;
        component = end + 1;
    }
}

}  // namespace

bool startsTwoByteCharacter(const uint8_t* text, int32_t charset) {
    // A lead byte just before the terminator counts as a single byte, so no scan steps over the
    // terminator.
    return isLeadByte(text[0], charset) && text[1] != 0;
}

void upperCaseName(int32_t charset, char* text) {
    auto* bytes = reinterpret_cast<uint8_t*>(text);
    while (*bytes != 0) {
        // Two-byte characters are skipped whole, so a trail byte that falls in 'a' to 'z' is not
        // changed.
        if (startsTwoByteCharacter(bytes, charset)) {
            bytes += 2;
        } else {
            *bytes = upperAsciiByte(*bytes);
            ++bytes;
        }
    }
}

size_t makeSearchKey(int32_t charset, const char* text, SearchKey* key) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t read = 0, length = 0;
    uint32_t sum = 0;
    // Stops at the terminator or the first separator; `read` counts the bytes consumed and is
    // returned even for a name that is too long.
    while (bytes[read] != 0 && !isSeparator(bytes[read])) {
        size_t width = startsTwoByteCharacter(bytes + read, charset) ? 2 : 1;
        for (size_t i = 0; i < width; ++i) {
            uint8_t byte = bytes[read + i];
            // Only single-byte characters are upper-cased, the same rule that upperCaseName keeps.
            if (width == 1) byte = upperAsciiByte(byte);
            if (length < longestComponent) key->searchName[length] = byte;
            ++length;
            sum += byte;
        }
        read += width;
    }
    // A name that is too long gets a unit count of 0 and is still skipped over, so a walk can go
    // on past it.
    if (length > longestComponent) {
        key->unitCount = 0;
        key->byteSum = 0;
        return read;
    }
    // At least one zero byte always follows the name. For example, "abc" becomes "ABC", fill 1,
    // unitCount 1, byteSum 198; a 4-byte name gets 4 zero bytes and unitCount 2.
    size_t fill = nameUnitSize - length % nameUnitSize;
    std::memset(key->searchName + length, 0, fill);
    key->unitCount = uint16_t(length / nameUnitSize + 1);
    key->byteSum = uint16_t(sum);
    return read;
}

size_t buildSearchKey(const ArchiveReader* reader, const char* text, SearchKey* key) {
    return makeSearchKey(reader->charset, text, key);
}

bool holdsSeparator(const ArchiveReader* reader, const char* text) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    int32_t charset = reader->charset;
    // Steps a whole character at a time, so a trail byte equal to '\\' is not taken for a
    // separator.
    for (size_t i = 0; bytes[i] != 0; i += startsTwoByteCharacter(bytes + i, charset) ? 2 : 1) {
        if (isSeparator(bytes[i])) return true;
    }
    return false;
}

int enterSubdirectory(ArchiveReader* reader, const SearchKey& key) {
    const uint8_t* entry = matchEntry(reader, key, true);
    if (entry == nullptr) return -1;
    reader->currentDirectory = reader->directoryTable + loadU32(entry + fileEntryLayout::dataOffset);
    return 0;
}

int changeArchiveDirectory(ArchiveReader* reader, const char* path, SearchKey* lastKey) {
    if (std::strcmp(path, ".") == 0) return 0;
    if (std::strcmp(path, "\\") == 0 || std::strcmp(path, "/") == 0) {
        reader->currentDirectory = reader->directoryTable;
        return 0;
    }
    if (std::strcmp(path, "..") == 0) {
        uint32_t parent = loadDirectoryRecord(reader->currentDirectory).parentOffset;
        // The root has no parent, so ".." fails there.
        if (parent == noParent) return -1;
        reader->currentDirectory = reader->directoryTable + parent;
        return 0;
    }
    SearchKey key;
    int result;
    if (!holdsSeparator(reader, path)) {
        buildSearchKey(reader, path, &key);
        result = enterSubdirectory(reader, key);
    } else {
        const uint8_t* stop;
        result = walkPath(reader, reinterpret_cast<const uint8_t*>(path), &key, &stop);
    }
    // Receives the key of the last component built, whether or not entering it succeeded.
    if (lastKey != nullptr) *lastKey = key;
    return result;
}

const uint8_t* findFileEntry(ArchiveReader* reader, const char* path) {
    // The lookup walks through folders but always restores the current directory, so finding a
    // file never moves the reader.
    const uint8_t* saved = reader->currentDirectory;
    const uint8_t* entry = nullptr;
    SearchKey key;
    if (!holdsSeparator(reader, path)) {
        buildSearchKey(reader, path, &key);
        entry = matchEntry(reader, key, false);
    } else {
        // A walk that fails at the last component has reached the folder of
        // the file that this component names; a walk that succeeds named
        // directories only.
        const uint8_t* stop;
        if (walkPath(reader, reinterpret_cast<const uint8_t*>(path), &key, &stop) != 0 &&
            lastComponentEndsAt(stop)) {
            // For example, with "data/img.png" the walk enters "data", then fails at "img.png"
            // with stop at the terminator, so "IMG.PNG" is matched as a file there.
            entry = matchEntry(reader, key, false);
        }
    }
    reader->currentDirectory = saved;
    return entry;
}
