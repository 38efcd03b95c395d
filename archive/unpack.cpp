// One pass straight into the caller's buffer. Literal runs are found sixteen
// bytes at a time (or with memchr near the ends) and copied in bulk; matches
// are copied in blocks, doubling when the copy overlaps its own output. The
// input and output ends are explicit, and every check that fails leaves
// through `damaged`.
#include "archive/unpack.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/format.h"

namespace {

// Copies a match of length bytes from distance bytes back. Room for `slack`
// bytes beyond the match lets short copies run as whole 16-byte moves; the
// bytes written past the match are rewritten by the codes that follow.
inline void copyMatch(uint8_t* out, size_t distance, size_t length, size_t slack) {
    const uint8_t* source = out - distance;
    if (distance >= 16 && slack >= 16) {
        // Each 16-byte move reads only bytes that earlier moves wrote.
        for (size_t done = 0; done < length; done += 16) {
            std::memcpy(out + done, source + done, 16);
        }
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

}  // namespace

int readPackedHead(const uint8_t* packed, size_t length, PackedData* head) {
    if (packed == nullptr || length < packedHeadSize) return -1;
    head->unpackedSize = loadU32(packed);
    head->packedSize = loadU32(packed + 4);
    head->escapeByte = packed[8];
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
#endif

    while (in < inEnd) {
#if defined(__SSE2__)
        if (inEnd - in >= 16 && outEnd - out >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, escapes)));
            if (found == 0) {
                in += 16;
                out += 16;
                continue;
            }
            unsigned run = unsigned(__builtin_ctz(found));
            in += run;
            out += run;
        } else
#endif
        {
            const void* found = std::memchr(in, escape, size_t(inEnd - in));
            size_t run = size_t((found != nullptr ? static_cast<const uint8_t*>(found) : inEnd) - in);
            if (run > size_t(outEnd - out)) goto damaged;  // literals beyond the output
            std::memcpy(out, in, run);
            in += run;
            out += run;
            if (in == inEnd) break;
        }

        // `in` stands on an escape byte.
        if (inEnd - in < 2) goto damaged;  // code cut short
        {
            uint8_t k = in[1];
            if (k == escape) {
                if (out == outEnd) goto damaged;  // output beyond unpackedSize
                *out++ = escape;
                in += 2;
                continue;
            }
            uint32_t m = k < escape ? k : k - 1u;
            uint32_t width = (m & 3) + 1;
            if (width == 4) goto damaged;  // no such distance field
            uint32_t extra = (m >> 2) & 1;
            if (size_t(inEnd - in) < 2 + extra + width) goto damaged;  // code cut short
            uint32_t length = m >> 3;
            const uint8_t* field = in + 2;
            if (extra != 0) length |= uint32_t(*field++) << 5;
            length += shortestMatch;
            uint32_t distance = field[0];
            if (width >= 2) distance |= uint32_t(field[1]) << 8;
            if (width == 3) distance |= uint32_t(field[2]) << 16;
            distance += 1;
            in = field + width;
            if (distance > size_t(out - target)) goto damaged;  // before the output's start
            size_t room = size_t(outEnd - out);
            if (length > room) goto damaged;  // output beyond unpackedSize
            copyMatch(out, distance, length, room - length);
            out += length;
        }
    }
    if (out != outEnd) goto damaged;  // the codes ended short of unpackedSize
    return int32_t(head.unpackedSize);

damaged:
    return -1;
}
