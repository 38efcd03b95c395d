// The Windows code-page conversions, through iconv. A code page N is iconv's
// "CPN" unless iconv knows the Windows code page by another name; 0 is the
// platform's own, which is Japanese (932) since the game's texts are.
#include "platform/platform.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct NamedCodePage {
    uint32_t codePage;
    const char* name;
};

// Windows code pages whose iconv name is not "CP" and the number. (Windows
// 874 is Thai with the Windows additions; iconv's CP874 is IBM's.)
constexpr NamedCodePage namedCodePages[] = {
    {874, "WINDOWS-874"},     {10000, "MACINTOSH"},     {10029, "MAC-CENTRALEUROPE"},
    {20127, "ASCII"},         {20866, "KOI8-R"},        {20932, "EUC-JP"},
    {20936, "EUC-CN"},        {21866, "KOI8-U"},        {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},    {28593, "ISO-8859-3"},    {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},    {28596, "ISO-8859-6"},    {28597, "ISO-8859-7"},
    {28598, "ISO-8859-8"},    {28599, "ISO-8859-9"},    {28603, "ISO-8859-13"},
    {28605, "ISO-8859-15"},   {51932, "EUC-JP"},        {51936, "EUC-CN"},
    {51949, "EUC-KR"},        {54936, "GB18030"},       {65001, "UTF-8"},
};

// Room for "CP" and ten digits.
using IconvName = char[16];

// iconv's name of a code page (CP932, not SHIFT_JIS: 0x5C must stay a
// backslash). Whether iconv knows it shows when a conversion is opened.
void iconvName(uint32_t codePage, IconvName name) {
    if (codePage == 0) codePage = currentCodePage();
    for (const NamedCodePage& named : namedCodePages) {
        if (named.codePage == codePage) {
            std::snprintf(name, sizeof(IconvName), "%s", named.name);
            return;
        }
    }
    std::snprintf(name, sizeof(IconvName), "CP%u", unsigned(codePage));
}

// Windows writes "?" for a character the code page lacks and U+FFFD for a
// byte sequence that is no character; so does this.
constexpr char missingByte = '?';
constexpr char16_t missingWide = 0xFFFD;

// Runs iconv over what is left of the input into out, a chunk at a time;
// with a null input it flushes what the converter holds back. The errno
// that stopped it, or 0.
int runConverter(iconv_t converter, char** input, size_t* inLeft, std::string& out) {
    char chunk[256];
    while (true) {
        char* output = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = iconv(converter, input, inLeft, &output, &outLeft);
        int error = result == size_t(-1) ? errno : 0;
        out.append(chunk, size_t(output - chunk));
        if (error != E2BIG) return error;
    }
}

// Converts inSize bytes and appends to out; a sequence iconv rejects is
// stepped over by `unit` bytes and replaced. False when the code page is
// unknown.
bool convert(const char* from, const char* to, const char* in, size_t inSize, size_t unit,
             const std::string& replacement, std::string& out) {
    iconv_t converter = iconv_open(to, from);
    if (converter == iconv_t(-1)) return false;
    char* input = const_cast<char*>(in);
    size_t inLeft = inSize;
    while (inLeft != 0) {
        int error = runConverter(converter, &input, &inLeft, out);
        if (error != EILSEQ && error != EINVAL) break;
        // A bad or cut-short sequence: one unit of it becomes the
        // replacement and the rest is tried again. What the converter held
        // back stood before it.
        runConverter(converter, nullptr, nullptr, out);
        size_t skip = unit < inLeft ? unit : inLeft;
        input += skip;
        inLeft -= skip;
        out += replacement;
    }
    // The decoders of 1255 and 1258 hold each character back until they see
    // whether a combining mark follows it; the last one comes out only here.
    runConverter(converter, nullptr, nullptr, out);
    iconv_close(converter);
    return true;
}

// The Windows count rule: -1 is the text with its terminator, other negative
// counts and 0 are refused.
bool measure(int count, size_t textLength, size_t& units) {
    if (count == -1) {
        units = textLength + 1;
        return true;
    }
    if (count <= 0) return false;
    units = size_t(count);
    return true;
}

// Whether iconv knows the code page and it writes every ASCII character as
// that character's own byte, as the Windows ANSI and DBCS code pages do (an
// EBCDIC or UTF-7 page does not). Asked of iconv once per code page and
// remembered, since opening a converter costs more than a short path's
// conversion.
bool keepsAscii(uint32_t codePage) {
    if (codePage == 0) codePage = currentCodePage();
    if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) return true;
    static std::mutex lock;
    static std::unordered_map<uint32_t, bool> known;
    {
        std::lock_guard<std::mutex> held(lock);
        auto found = known.find(codePage);
        if (found != known.end()) return found->second;
    }
    std::string ascii;
    for (int c = 0; c < 0x80; ++c) {
        ascii += char(c);
        ascii += char(0);
    }
    IconvName name;
    iconvName(codePage, name);
    std::string bytes;
    bool keeps = convert("UTF-16LE", name, ascii.data(), ascii.size(), 2, std::string(1, missingByte), bytes) &&
                 bytes.size() == 0x80;
    for (size_t c = 0; keeps && c < bytes.size(); ++c) keeps = bytes[c] == char(c);
    std::lock_guard<std::mutex> held(lock);
    known[codePage] = keeps;
    return keeps;
}

// ASCII text (archive paths nearly always are) needs no converter in a code
// page that keeps ASCII as it is. False when some unit is not ASCII; else
// the Windows result, with out written when it has room.
bool copyAscii(const char16_t* wide, size_t units, char* out, int outSize, int& result) {
    for (size_t i = 0; i < units; ++i) {
        if (wide[i] >= 0x80) return false;
    }
    if (units > size_t(INT32_MAX)) return false;
    result = int(units);
    if (outSize == 0) return true;
    if (units > size_t(outSize)) {
        result = 0;
        return true;
    }
    for (size_t i = 0; i < units; ++i) out[i] = char(wide[i]);
    return true;
}

}  // namespace

int WideCharToMultiByte(uint32_t codePage, uint32_t, const char16_t* wide, int count, char* out,
                        int outSize) {
    if (wide == nullptr || outSize < 0 || (outSize > 0 && out == nullptr)) return 0;
    size_t units = 0;
    if (!measure(count, count == -1 ? std::char_traits<char16_t>::length(wide) : 0, units)) return 0;
    int asciiResult = 0;
    if (keepsAscii(codePage) && copyAscii(wide, units, out, outSize, asciiResult)) return asciiResult;
    IconvName name;
    iconvName(codePage, name);
    std::string bytes;
    // UTF-16LE carries one unit in two bytes; a lone surrogate is one unit.
    std::string raw;
    raw.reserve(units * 2);
    for (size_t i = 0; i < units; ++i) {
        raw += char(wide[i] & 0xFF);
        raw += char(wide[i] >> 8);
    }
    if (!convert("UTF-16LE", name, raw.data(), raw.size(), 2, std::string(1, missingByte), bytes)) return 0;
    if (bytes.size() > size_t(INT32_MAX)) return 0;
    if (outSize == 0) return int(bytes.size());
    if (bytes.size() > size_t(outSize)) return 0;
    bytes.copy(out, bytes.size());
    return int(bytes.size());
}

int MultiByteToWideChar(uint32_t codePage, uint32_t, const char* bytes, int count, char16_t* out,
                        int outSize) {
    IconvName name;
    iconvName(codePage, name);
    if (bytes == nullptr || outSize < 0 || (outSize > 0 && out == nullptr)) return 0;
    size_t units = 0;
    if (!measure(count, count == -1 ? std::char_traits<char>::length(bytes) : 0, units)) return 0;
    const std::string missing{char(missingWide & 0xFF), char(missingWide >> 8)};
    std::string wide;
    if (!convert(name, "UTF-16LE", bytes, units, 1, missing, wide)) return 0;
    size_t length = wide.size() / 2;
    if (length > size_t(INT32_MAX)) return 0;
    if (outSize == 0) return int(length);
    if (length > size_t(outSize)) return 0;
    for (size_t i = 0; i < length; ++i) {
        out[i] = char16_t(uint8_t(wide[2 * i]) | (uint8_t(wide[2 * i + 1]) << 8));
    }
    return int(length);
}

uint32_t currentCodePage() { return 932; }

int currentCharset() { return 1; }

bool isLeadByte(uint8_t byte, int charset) {
    if (charset == noLeadByteCharset) return false;
    if (charset == 2 || charset == 3 || charset == 4) return byte >= 0x80;
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
