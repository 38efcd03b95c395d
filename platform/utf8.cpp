/*
 * Converts text between UTF-16 and UTF-8. wideToUtf8 refuses a lone surrogate, and utf8FromWide
 * replaces each lone surrogate with U+FFFD and converts again. utf8ToWide turns every byte that
 * starts no valid sequence into one U+FFFD and moves on by that byte. Both directions first
 * rebuild a code point, then spell it with appendUtf8 or appendUtf16.
 */
#include "platform/utf8.h"

#include <cstdint>

namespace {

// Callers pass code points up to 0x10FFFF, and the thresholds pick 1 to 4 bytes; for example,
// U+00E9 gives 0xC3 0xA9.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::u16string& out, uint32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        // For example, U+1F600 less 0x10000 is 0xF600, which gives the pair D83D DE00.
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

}  // namespace

bool wideToUtf8(const char16_t* text, std::string& out) {
    out.clear();
    if (text == nullptr) return true;
    for (const char16_t* p = text; *p != 0; ++p) {
        uint32_t c = *p;
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high half at the end of the text meets the terminator, 0, which fails this test
            // too, so the read never goes past the string.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return false;
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        appendUtf8(out, c);
    }
    return true;
}

std::u16string utf8ToWide(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    const size_t n = text.size();
    // Each input byte adds at most one UTF-16 unit, and a 4-byte sequence adds only two, so n
    // units are always enough.
    out.reserve(n);
    while (i < n) {
        uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            // A run of ASCII, as paths mostly are, in one step.
            size_t end = i + 1;
            while (end < n && uint8_t(text[end]) < 0x80) ++end;
            size_t at = out.size();
            out.resize(at + (end - i));
            for (size_t k = i; k < end; ++k) out[at + (k - i)] = char16_t(uint8_t(text[k]));
            i = end;
            continue;
        }
        // A stray continuation byte, or a lead byte of 0xF8 or above, gives -1 and is refused
        // below.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        uint32_t c = extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool valid = extra >= 0 && i + size_t(extra) < n;
        if (extra == 0) c = b;
        // For example, 0xC3 0xA9 has extra 1, so c starts at 0x03 and becomes (0x03 << 6) | 0x29 =
        // 0xE9.
        for (int k = 1; valid && k <= extra; ++k) {
            uint8_t next = uint8_t(text[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms and surrogates are not characters either.
        static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
        // The bytes 0xC0 0x80 build 0, which is under the two-byte minimum of 0x80, so they are
        // refused; the 0x80 then becomes its own U+FFFD.
        if (valid && (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) valid = false;
        if (!valid) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        appendUtf16(out, c);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string utf8FromWide(const char16_t* text) {
    std::string out;
    // A null text returns true here, so the copy below never sees null.
    if (wideToUtf8(text, out)) return out;
    // A lone surrogate has no UTF-8 spelling; a shown text shows U+FFFD.
    std::u16string mended(text);
    for (size_t i = 0; i < mended.size(); ++i) {
        bool high = mended[i] >= 0xD800 && mended[i] <= 0xDBFF;
        bool pairs = high && i + 1 < mended.size() && mended[i + 1] >= 0xDC00 && mended[i + 1] <= 0xDFFF;
        if (pairs) {
            ++i;
        } else if (mended[i] >= 0xD800 && mended[i] <= 0xDFFF) {
            mended[i] = 0xFFFD;
        }
    }
    // No lone surrogate is left, so this call cannot fail.
    wideToUtf8(mended.c_str(), out);
    return out;
}
