/*
 * Turns UTF-16 paths into an archive's 8-bit names with the platform's converter. Each function
 * first maps the header's code page through namesCodePage, so 0 stands for the platform's own.
 * fileLayerSearchKey upper-cases before it converts, then keys the bytes by the lead-byte rule of
 * that same code page.
 */
#include "archive/names.h"

#include "archive/resolve.h"

uint32_t namesCodePage(uint32_t headerCodePage) {
    return headerCodePage != 0 ? headerCodePage : currentCodePage();
}

bool isServedCodePage(uint32_t headerCodePage) {
    // 95 units, 0x20 to 0x7E. With its terminator the conversion must write exactly 96 bytes, each
    // equal to its unit, the final zero included.
    constexpr int printableCount = 0x7F - 0x20;
    char16_t wide[printableCount + 1];
    for (int i = 0; i < printableCount; ++i) wide[i] = char16_t(0x20 + i);
    wide[printableCount] = 0;
    char bytes[2 * (printableCount + 1)];
    int written = WideCharToMultiByte(namesCodePage(headerCodePage), 0, wide, -1, bytes, sizeof bytes);
    if (written != printableCount + 1) return false;
    for (int i = 0; i <= printableCount; ++i) {
        if (char16_t(uint8_t(bytes[i])) != wide[i]) return false;
    }
    return true;
}

bool toInArchivePath(uint32_t headerCodePage, const char16_t* path, char* out, int outSize) {
    return WideCharToMultiByte(namesCodePage(headerCodePage), 0, path, -1, out, outSize) != 0;
}

bool fileLayerSearchKey(uint32_t headerCodePage, const char16_t* path, SearchKey* key) {
    char16_t upper[inArchivePathSize];
    size_t length = 0;
    while (path[length] != 0) {
        // At most 511 units fit beside the terminator; a 512th makes the path unconvertible.
        if (length + 1 == size_t(inArchivePathSize)) return false;
        upper[length] = upperAscii(path[length]);
        ++length;
    }
    upper[length] = 0;
    char bytes[inArchivePathSize];
    if (!toInArchivePath(headerCodePage, upper, bytes, sizeof bytes)) return false;
    makeSearchKey(charsetOfCodePage(headerCodePage), bytes, key);
    return true;
}
