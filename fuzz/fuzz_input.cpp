/*
 * Reads the fuzzer's bytes as little-endian numbers and length-prefixed texts, and yields zeros
 * once the input runs out. It also stops a run on a failed check and turns narrow text into wide
 * text. The scratch-folder helpers set the current directory under /tmp, delete that folder when
 * the process exits, and test whether a path's full upper-case form, seen through drive Z:, lies
 * inside it.
 */
#include "fuzz/fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "archive/internal.h"
#include "platform/platform.h"

uint8_t FuzzInput::byte() { return at < size ? data[at++] : 0; }

uint16_t FuzzInput::u16() {
    // The low byte is read in its own statement so that it is taken before the high one; the bytes
    // 0x34, 0x12 give 0x1234.
    uint16_t low = byte();
    return uint16_t(low | byte() << 8);
}

uint32_t FuzzInput::u32() {
    uint32_t low = u16();
    return low | uint32_t(u16()) << 16;
}

std::string FuzzInput::text() {
    // A length byte of 5 with only two bytes left gives a two-character text, since the loop stops
    // at the end of the input instead of adding zeros.
    size_t length = byte();
    std::string result;
    while (length-- > 0 && !empty()) result += char(byte());
    return result;
}

std::vector<uint8_t> FuzzInput::bytes(size_t count) {
    // The count is clamped to the bytes left; with at 8, size 10 and count 5, two bytes are taken.
    size_t taken = std::min(count, size - std::min(at, size));
    std::vector<uint8_t> result(data + at, data + at + taken);
    at += taken;
    return result;
}

void fuzzCheck(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

std::u16string wideOf(const std::string& text) {
    std::u16string wide;
    if (text.empty()) return wide;
    // The text up to its first zero byte is what a C string would carry.
    std::string bytes = text.substr(0, text.find('\0'));
    // The first call, with no output buffer, only measures the wide length; a result of zero sends
    // the text to the byte-by-byte widening below.
    int needed = MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (needed > 0) {
        wide.resize(size_t(needed));
        MultiByteToWideChar(932, 0, bytes.data(), int(bytes.size()), wide.data(), needed);
        return wide;
    }
    for (char c : bytes) wide += char16_t(uint8_t(c));
    return wide;
}

namespace {

std::filesystem::path scratchFolder;

void removeScratchFolder() {
    std::error_code ignored;
    // The process steps out to the root before deleting, so that it does not stand inside the
    // folder it removes; errors are ignored because this runs at exit.
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(scratchFolder, ignored);
}

}  // namespace

std::filesystem::path enterScratchFolder(const char* purpose) {
    scratchFolder = std::filesystem::path("/tmp") /
                    (std::string("FUZZ-") + purpose + "-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratchFolder);
    std::filesystem::current_path(scratchFolder);
    // The folder is removed only on a normal exit; a failed fuzzCheck calls abort, which skips
    // atexit handlers.
    std::atexit(removeScratchFolder);
    return scratchFolder;
}

bool insideScratchFolder(const char16_t* path) {
    // For /tmp/FUZZ-ARCHIVE-123 the prefix is Z:\TMP\FUZZ-ARCHIVE-123\, and the closing backslash
    // keeps a sibling such as FUZZ-ARCHIVE-1234 from matching.
    std::u16string prefix = u"Z:";
    for (char c : scratchFolder.string()) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        prefix += char16_t(uint8_t(c));
    }
    prefix += u'\\';
    char16_t full[256];
    makeFullUpperPath(path, full);
    return std::u16string(full).compare(0, prefix.size(), prefix) == 0;
}

std::u16string plainExtension(const std::u16string& text) {
    std::u16string kept;
    for (char16_t unit : text) {
        bool letter = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z');
        if (letter || (unit >= u'0' && unit <= u'9')) kept += unit;
    }
    // "../x" keeps "x", while "." keeps nothing and so gives "dat".
    return kept.empty() ? u"dat" : kept;
}

void writeWholeFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    out.close();
    // The check comes after close, so a write error that only shows up when the stream is flushed
    // is still caught.
    fuzzCheck(!out.fail(), "the scratch file is written");
}
