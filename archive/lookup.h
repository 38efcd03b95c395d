// Name lookup inside an open archive: the search key of one path component,
// and the walk from the archive's current directory to a directory or file.
// Paths are 8-bit text in the archive's code page, separated by backslashes
// or slashes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/format.h"

// The longest component that a key holds; a longer one matches nothing.
constexpr size_t longestComponent = 1023;

// One component in lookup form: upper-cased (ASCII letters outside two-byte
// characters), followed by 1 to 4 zero bytes.
struct SearchKey {
    uint8_t searchName[longestComponent + 1];
    uint16_t byteSum;
    uint16_t unitCount;  // 0 for a component too long to match anything
};

// Every scan of a name or a path inside an archive steps by the archive's
// own lead-byte rule (its charset): the key, the separator test, the
// search's split and upper-casing, and the wildcard match. Under any other
// rule a second byte such as 0x79 ('y') of 統 in GBK would be taken for a
// letter and upper-cased, and no search would find what a lookup finds.

// Whether text begins a two-byte character under the rule. A lead byte right
// before the terminator has no second byte: it counts as a character of its
// own, so that no scan steps over the terminator.
bool startsTwoByteCharacter(const uint8_t* text, int32_t charset);
// Upper-cases text in place as a key is built: the ASCII letters outside
// two-byte characters.
void upperCaseName(int32_t charset, char* text);
// The key of the first component of text under a lead-byte rule, and the
// number of bytes of text that the component takes. Never reads past the
// text's terminator, also when a lead byte stands right before it.
size_t makeSearchKey(int32_t charset, const char* text, SearchKey* key);
// The same under the archive's own rule.
size_t buildSearchKey(const ArchiveReader* reader, const char* text, SearchKey* key);
// Whether text holds a separator, stepping over two-byte characters by the
// archive's rule. (Under the platform's rule, a GBK name ending in a byte
// such as 0xFA would swallow the separator behind it.)
bool holdsSeparator(const ArchiveReader* reader, const char* text);

// 0 once the current directory is the subdirectory that key names; -1 when
// none matches (the current directory stays).
int enterSubdirectory(ArchiveReader* reader, const SearchKey& key);
// 0 when the whole path was walked, -1 when the walk stopped short; lastKey
// (may be null) receives the key of the last component examined.
int changeArchiveDirectory(ArchiveReader* reader, const char* path, SearchKey* lastKey);
// The stored file entry that path names from the current directory, or null.
// The current directory is the same afterwards. The entry lies in the table
// block and stays valid while the archive is open (decode it with
// loadFileEntry).
const uint8_t* findFileEntry(ArchiveReader* reader, const char* path);
