// Names between the file layer's UTF-16 paths and an archive's 8-bit names:
// the code page an archive's names are served in, the in-archive path that a
// full path's rest becomes, and the key that the lookup then builds. The
// archive tool builds its names' keys with the same function, so that what
// it writes is what a path finds.
#pragma once

#include <cstdint>

#include "archive/lookup.h"

// Only ASCII letters change case in full paths, in-archive paths and keys.
inline char16_t upperAscii(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? char16_t(unit - u'a' + u'A') : unit;
}

// The code page names are converted in: the header's, or the platform's own
// when the header names none (0, and every archive below version 4).
uint32_t namesCodePage(uint32_t headerCodePage);

// Whether names in this code page can be served: the platform converts it,
// and it keeps each printable ASCII character one byte of that value, so
// that separators, points, letters and wildcards in a path stay themselves.
// (Not so in EBCDIC, UTF-16 or UTF-7, for instance.)
bool isServedCodePage(uint32_t headerCodePage);

// The rest of a full path as the in-archive path in the names' code page,
// terminator included, into outSize bytes; false when it cannot be converted
// or does not fit.
bool toInArchivePath(uint32_t headerCodePage, const char16_t* path, char* out, int outSize);

// The key that the file layer looks the first component of a wide
// in-archive path up by: its ASCII letters upper-cased as a full path's are,
// converted as the in-archive path is, keyed by the names' lead-byte rule.
// False when the path cannot be converted.
bool fileLayerSearchKey(uint32_t headerCodePage, const char16_t* path, SearchKey* key);
