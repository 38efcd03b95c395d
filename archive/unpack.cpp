// One pass straight into the caller's buffer. Literal runs are found sixteen
// bytes at a time (or with memchr near the ends) and copied in bulk; matches
// are copied in blocks, doubling when the copy overlaps its own output. The
// input and output ends are explicit, and every check that fails leaves
// through `damaged`.
#include "archive/unpack.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/format.h"

namespace {

inline void copy16(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, 16); }

// Copies a match of length bytes from distance bytes back. Room for `slack`
// bytes beyond the match lets copies run as whole 16-byte moves; the bytes
// written past the match are rewritten by the codes that follow.
inline void copyMatch(uint8_t* out, size_t distance, size_t length, size_t slack) {
    const uint8_t* source = out - distance;
    if (distance >= 16 && slack >= 32) {
        // Each move reads only bytes that earlier moves (or earlier codes)
        // wrote. Most matches are done after the first two.
        copy16(out, source);
        copy16(out + 16, source + 16);
        for (size_t done = 32; done < length; done += 16) copy16(out + done, source + done);
        return;
    }
    if (distance >= length) {
        std::memcpy(out, source, length);
        return;
    }
    // Overlapping: blocks of distance, 2 * distance, ... bytes, each taken
    // from the match's first source byte, so no block overlaps itself.
    size_t done = 0, block = distance;
    while (length - done > block) {
        std::memcpy(out + done, source, block);
        done += block;
        block *= 2;
    }
    std::memcpy(out + done, source, length - done);
}

// One code, read from its escape byte: either the escape byte itself, sent
// as a literal, or a match. A `size` of 0 marks a code that cannot be.
struct Code {
    uint32_t size;  // input bytes the code takes, its escape byte included
    bool escaped;
    uint32_t length;
    uint32_t distance;
};

// The fast path calls this with room to spare past the longest code, so it
// checks nothing but the width and loads the distance field as four bytes
// (the bytes beyond the field are masked off). The careful path (`checked`)
// first makes sure the whole code lies before inEnd and reads only its bytes.
template <bool checked>
inline Code readCode(const uint8_t* in, const uint8_t* inEnd, uint8_t escape) {
    if (checked && inEnd - in < 2) return {};  // code cut short
    uint32_t k = in[1];
    if (k == escape) return {2, true, 0, 0};
    // k never takes the escape's own value, which stands for the escape byte
    // as a literal, so match values at or above it are stored one higher.
    uint32_t m = k - (k > escape ? 1u : 0u);
    uint32_t width = (m & 3) + 1;
    if (width == 4) return {};  // no such distance field
    uint32_t extra = (m >> 2) & 1;
    uint32_t size = 2 + extra + width;
    if (checked && size_t(inEnd - in) < size) return {};  // code cut short
    // in[2] is inside the code either way: the length's high bits, or the
    // distance field's first byte when the mask drops it.
    uint32_t length = ((m >> 3) | ((uint32_t(in[2]) << 5) & (0u - extra))) + shortestMatch;
    const uint8_t* field = in + 2 + extra;
    uint32_t distance;
    if constexpr (checked) {
        distance = field[0];
        if (width >= 2) distance |= uint32_t(field[1]) << 8;
        if (width == 3) distance |= uint32_t(field[2]) << 16;
    } else {
        distance = loadU32(field) & (0xFFFFFFFFu >> (32 - 8 * width));
    }
    return {size, false, length, distance + 1};
}

}  // namespace

int readPackedHead(const uint8_t* packed, size_t length, PackedData* head) {
    if (packed == nullptr || length < packedHeadSize) return -1;
    head->unpackedSize = loadU32(packed + packedHeadLayout::unpackedSize);
    head->packedSize = loadU32(packed + packedHeadLayout::packedSize);
    head->escapeByte = packed[packedHeadLayout::escapeByte];
    return 0;
}

int32_t unpackData(const uint8_t* packed, size_t packedLength, uint8_t* target, size_t targetSize) {
    PackedData head;
    if (readPackedHead(packed, packedLength, &head) != 0) return -1;
    if (head.unpackedSize > uint32_t{INT32_MAX}) return -1;
    if (target == nullptr) return int32_t(head.unpackedSize);
    if (head.packedSize < packedHeadSize || head.packedSize > packedLength) return -1;
    if (head.unpackedSize > targetSize) return -1;

    const uint8_t* in = packed + packedHeadSize;
    const uint8_t* const inEnd = packed + head.packedSize;
    uint8_t* out = target;
    uint8_t* const outEnd = target + head.unpackedSize;
    const uint8_t escape = head.escapeByte;
#if defined(__SSE2__)
    const __m128i escapes = _mm_set1_epi8(char(escape));
    // Far from both ends no code can run past the input and no match past
    // the output, so the loop below checks only what the data can break: the
    // distance and the width. The careful loop after it finishes the rest.
    constexpr size_t inputMargin = 32;
    constexpr size_t outputMargin = longestMatch + 64;
    if (size_t(inEnd - in) > inputMargin && size_t(outEnd - out) > outputMargin) {
        const uint8_t* const inFastEnd = inEnd - inputMargin;
        uint8_t* const outFastEnd = outEnd - outputMargin;
        while (in < inFastEnd && out < outFastEnd) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
            if (found == 0) {
                // A long literal run: 64 bytes at a time until a block shows
                // the escape, then straight to its code.
                in += 16;
                out += 16;
                for (;;) {
                    if (inFastEnd - in < 64 || outFastEnd - out < 64) goto nextCode;  // signed: may be past
                    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
                    __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
                    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), c);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), d);
                    uint64_t where = uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(a, escapes)))) |
                                     uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b, escapes)))) << 16 |
                                     uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(c, escapes)))) << 32 |
                                     uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(d, escapes)))) << 48;
                    if (where != 0) {
                        size_t run = size_t(__builtin_ctzll(where));
                        in += run;
                        out += run;
                        break;
                    }
                    in += 64;
                    out += 64;
                }
            } else {
                unsigned run = unsigned(__builtin_ctz(found));
                in += run;
                out += run;
            }
            {
                Code code = readCode<false>(in, inEnd, escape);
                if (code.size == 0) goto damaged;  // no such distance field
                in += code.size;
                if (code.escaped) {
                    *out++ = escape;
                    continue;
                }
                if (code.distance > size_t(out - target)) goto damaged;  // before the output's start
                copyMatch(out, code.distance, code.length, size_t(outEnd - out) - code.length);
                out += code.length;
            }
        nextCode:;
        }
    }
#endif

    while (in < inEnd) {
        if (*in != escape) {
#if defined(__SSE2__)
            while (inEnd - in >= 16 && outEnd - out >= 16) {
                __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
                unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
                if (found != 0) {
                    unsigned run = unsigned(__builtin_ctz(found));
                    in += run;
                    out += run;
                    goto code;
                }
                in += 16;
                out += 16;
            }
#endif
            const void* found = std::memchr(in, escape, size_t(inEnd - in));
            size_t run = size_t((found != nullptr ? static_cast<const uint8_t*>(found) : inEnd) - in);
            if (run > size_t(outEnd - out)) goto damaged;  // literals beyond the output
            std::memcpy(out, in, run);
            in += run;
            out += run;
            if (in == inEnd) break;
        }

    code:
        // `in` stands on an escape byte.
        {
            Code code = readCode<true>(in, inEnd, escape);
            if (code.size == 0) goto damaged;  // code cut short, or no such distance field
            in += code.size;
            size_t room = size_t(outEnd - out);
            if (code.escaped) {
                if (room == 0) goto damaged;  // output beyond unpackedSize
                *out++ = escape;
                continue;
            }
            if (code.distance > size_t(out - target)) goto damaged;  // before the output's start
            if (code.length > room) goto damaged;  // output beyond unpackedSize
            copyMatch(out, code.distance, code.length, room - code.length);
            out += code.length;
        }
    }
    if (out != outEnd) goto damaged;  // the codes ended short of unpackedSize
    return int32_t(head.unpackedSize);

damaged:
    return -1;
}
