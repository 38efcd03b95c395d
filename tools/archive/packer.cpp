// Tuning: each constant below trades packing time, packed size and the
// unpacker's speed. The figures quoted were measured on a sample of
// pack_bench's corpus (docs/performance.md), on six shared libraries of
// 7-8 MB, and on unpack_bench's text (8.4 MB of headers) and pictures, each
// form unpacked in turn with the earlier packer's.
#include "tools/archive/packer.h"

#include <algorithm>
#include <cstring>

#include "archive/internal.h"

namespace {

// Hash chains reach 128 KiB back. Their candidates are where packing spends
// its time, each one a likely cache miss: with 1 MiB, the libraries packed
// about ten times as slowly for 2.5 % less, the corpus 0.3 % smaller.
constexpr uint32_t chainWindow = uint32_t{1} << 17;
constexpr int chainHashBits = 16;
// Candidates examined per position: 32 packs the corpus 0.15 % larger into
// more matches (the unpacker 1 % slower), 64 0.1 % smaller for 4 % more
// instructions.
constexpr int chainDepth = 48;
// A match this long ends the search at once: longer searches rarely gain.
constexpr uint32_t niceLength = 64;
// Four-byte matches pay only from a one-byte distance (three bytes for four),
// so the chains hash five bytes, and a table of four-byte hashes keeps the
// latest position of each for the nearest 256 bytes.
constexpr int nearHashBits = 14;
// Farther than the chains, up to the format's 16 MiB, one table of eight-byte
// hashes of the positions searched finds the latest earlier occurrence: a
// repeat of 16 bytes or more from far back, at the cost of one look-up. It
// packs the 8.4 MB of headers 5 % and the libraries 2 % smaller.
constexpr uint32_t farWindow = farthestMatch;
constexpr int farHashBits = 16;
constexpr uint32_t shortestFarMatch = 16;
// Lazy matching is tried only after a match shorter than lazyCutoff, and
// with a quarter of the depth after one of goodLength or more (as zlib does);
// two bytes on, always with a quarter.
constexpr uint32_t lazyCutoff = 32;
constexpr uint32_t goodLength = 12;
// The cost model. A match is worth its bytes saved against literals, less
// what it costs the unpacker, whose time goes mostly to matches (one code
// each, where literal runs are copied sixteen bytes at a time), more so to
// a match from beyond 256 bytes back (less likely in the cache) and to an
// overlapping copy closer than 16 bytes (copied in blocks doubling from its
// distance). A match must be worth leastGain. Measured: without the two
// charges the corpus packs 1.7 % smaller, but text unpacks 1-2 % and
// pictures 4 % more slowly; with leastGain 3 it packs 3.7 % larger.
constexpr int32_t leastGain = 2;
constexpr int32_t farCost = 1;
constexpr int32_t overlapCost = 1;
// After 2^skipShift positions in a row without a match, each further probe
// skips one more byte (as LZ4 does), up to longestStep: incompressible data
// is passed over quickly and compressible data that follows is still found.
constexpr uint32_t skipShift = 5;
constexpr uint32_t longestStep = 64;
// Input read at once; the window moves by about this much.
constexpr size_t readPiece = size_t{4} << 20;
// Codes handed to the output at once.
constexpr size_t outputPiece = size_t{1} << 16;
constexpr size_t codesMargin = 4 * std::max(longestStep, lazyCutoff) + 16;
// Input ahead of the packing position that is read before a step: the
// longest match from two positions on.
constexpr uint32_t stepReach = longestMatch + 16;

uint32_t load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t distanceWidth(uint32_t distance) { return distance <= 256 ? 1 : distance <= 65536 ? 2 : 3; }

size_t commonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t length = 0;
    while (length + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + length, 8);
        std::memcpy(&y, b + length, 8);
        if (x != y) return length + size_t(__builtin_ctzll(x ^ y) / 8);
        length += 8;
    }
    while (length < limit && a[length] == b[length]) ++length;
    return length;
}

struct Match {
    uint32_t length = 0;
    uint32_t distance = 0;
    int32_t gain = 0;  // by the cost model
};

int32_t matchGain(uint32_t length, uint32_t distance) {
    const uint32_t width = distanceWidth(distance);
    int32_t gain = int32_t(length) - int32_t(2 + width + (length > longestShortMatch ? 1 : 0));
    if (width > 1) gain -= farCost;
    if (distance < 16 && length > distance) gain -= overlapCost;
    return gain;
}

// One input over the tables: positions go on from the last input's (from
// `start`), its bytes lie in the window from `base`.
struct Window {
    const PackInput& input;
    uint8_t* const bytes;
    const uint32_t capacity;
    uint32_t* const chainHead;
    uint32_t* const chain;
    uint32_t* const near;
    uint32_t* const far;
    const int chainShift, nearShift, farShift;  // of the hashes, for the tables' sizes
    const uint32_t chainMask;                   // of the ring
    const uint32_t chainReach;
    const uint32_t start;
    const uint32_t end;  // start + the input's size
    uint32_t base;       // the position of bytes[0]
    uint32_t filled;     // positions base to base + filled are read
    uint32_t readEnd;    // not read beyond, until lifted
    uint32_t inserted;   // positions below it are in the chains, or passed over

    const uint8_t* at(uint32_t position) const { return bytes + (position - base); }

    uint32_t chainHash(uint32_t position) const {
        const uint8_t* p = at(position);
        return uint32_t(((uint64_t{load32(p)} | uint64_t{p[4]} << 32) * 0x9E3779B185EBCA87u) >> chainShift);
    }
    uint32_t nearHash(uint32_t position) const {
        return (load32(at(position)) * 2654435761u) >> nearShift;
    }
    uint32_t farHash(uint32_t position) const {
        uint64_t value;
        std::memcpy(&value, at(position), 8);
        return uint32_t((value * 0x9E3779B185EBCA87u) >> farShift);
    }
    // The earliest position a table entry may hold for a match at
    // `position`: entries below the input's start belong to an earlier
    // input, and chain entries beyond the window may have been overwritten
    // in the ring.
    uint32_t lowest(uint32_t position, uint32_t window) const {
        return position - start > window ? position - window : start;
    }

    // Makes the positions up to `wanted` (at most readEnd) readable, keeping
    // the far window before `from`.
    bool reachUpTo(uint32_t from, uint32_t wanted) {
        wanted = std::min(wanted, readEnd);
        if (base + filled >= wanted) return true;
        const uint32_t keep = lowest(from, farWindow);
        if (keep > base) {
            const uint32_t shift = keep - base;
            std::memmove(bytes, bytes + shift, filled - shift);
            filled -= shift;
            base = keep;
        }
        const uint32_t count = std::min(capacity - filled, readEnd - (base + filled));
        if (!input(bytes + filled, count)) return false;
        filled += count;
        return true;
    }

    void insert(uint32_t position) {
        if (position + 5 > end) return;
        near[nearHash(position)] = position;
        const uint32_t h = chainHash(position);
        chain[position & chainMask] = chainHead[h];
        chainHead[h] = position;
    }

    // The match at `position` that is worth most, nearest first among
    // equals; the position is inserted, unless it was already.
    Match find(uint32_t position, int depth) {
        Match best;
        const uint32_t limit = std::min(longestMatch, end - position);
        if (limit < 5) return best;
        const bool fresh = position >= inserted;
        if (fresh) inserted = position + 1;
        const uint8_t* here = at(position);
        const uint32_t nearest = lowest(position, chainReach);
        uint32_t longest = shortestMatch - 1;
        auto consider = [&](uint32_t candidate) {
            // A match to the input's end can be outdone by none, and its
            // byte past the end is no byte to compare.
            if (longest >= limit) return;
            const uint8_t* there = at(candidate);
            if (there[longest] != here[longest] || load32(there) != load32(here)) return;
            const uint32_t length = uint32_t(commonLength(there, here, limit));
            const int32_t gain = matchGain(length, position - candidate);
            // Farther candidates cost at least as much, so only a longer one
            // can be worth more.
            if (length > longest && gain > best.gain) {
                best = {length, position - candidate, gain};
                longest = length;
            }
        };

        const uint32_t n = nearHash(position);
        const uint32_t nearCandidate = near[n];
        if (fresh) near[n] = position;
        if (nearCandidate >= nearest && nearCandidate < position && position - nearCandidate <= 256) {
            consider(nearCandidate);
        }

        const uint32_t h = chainHash(position);
        uint32_t candidate = chainHead[h];
        if (fresh) {
            chain[position & chainMask] = candidate;
            chainHead[h] = position;
        } else {
            candidate = chain[position & chainMask];
        }
        for (; depth > 0 && candidate >= nearest && candidate < position && longest < niceLength && longest < limit;
             --depth) {
            // The next link is loaded before the candidate's bytes are
            // compared, so that the two cache misses overlap.
            const uint32_t earlier = chain[candidate & chainMask];
            consider(candidate);
            if (earlier >= candidate) break;
            candidate = earlier;
        }

        if (limit >= shortestFarMatch && longest < niceLength) {
            const uint32_t f = farHash(position);
            const uint32_t farCandidate = far[f];
            if (fresh) far[f] = position;
            if (farCandidate >= lowest(position, farWindow) && farCandidate < nearest) {
                const Match nearer = best;
                consider(farCandidate);
                if (best.length < shortestFarMatch) best = nearer;
            }
        }
        return best;
    }
};

// Codes gathered and handed on in pieces, counted against the limit.
struct Codes {
    const PackOutput& output;
    const uint64_t limit;
    const uint8_t escape;
    std::vector<uint8_t>& buffer;
    size_t used = 0;
    uint64_t written = 0;
    bool failed = false;

    uint64_t total() const { return written + used; }

    bool flush() {
        if (used != 0 && !output(buffer.data(), used)) failed = true;
        written += used;
        used = 0;
        return !failed;
    }

    void literals(const uint8_t* from, size_t count) {
        uint8_t* out = buffer.data() + used;
        for (size_t i = 0; i < count; ++i) {
            *out++ = from[i];
            if (from[i] == escape) *out++ = escape;
        }
        used = size_t(out - buffer.data());
    }

    void match(uint32_t length, uint32_t distance) {
        uint8_t* out = buffer.data() + used;
        const uint32_t lengthCode = length - shortestMatch;
        const uint32_t width = distanceWidth(distance);
        uint32_t m = (lengthCode & 31) << 3 | (width - 1);
        if (length > longestShortMatch) m |= 4;
        *out++ = escape;
        *out++ = uint8_t(m < escape ? m : m + 1);
        if (length > longestShortMatch) *out++ = uint8_t(lengthCode >> 5);
        const uint32_t field = distance - 1;
        for (uint32_t i = 0; i < width; ++i) *out++ = uint8_t(field >> (8 * i));
        used = size_t(out - buffer.data());
    }

    // False when packing should stop: past the limit, or output failed.
    bool settle() {
        if (total() > limit) return false;
        return used + codesMargin < buffer.size() || flush();
    }
};

// The tables made ready for an input of `size` bytes, and the position of
// its first byte: the last input's end, unless positions would run out, when
// the hash heads are cleared (once per 4 GiB packed). They are made for
// the largest input they will see, smaller for a small one.
uint32_t prepareTables(PackTables& tables, size_t size) {
    if (tables.chainHead.empty()) {
        const size_t largest = std::max<size_t>(tables.largestInput, 1);
        while (tables.hashShrink < chainHashBits - 8 && (size_t{1} << (chainHashBits - tables.hashShrink - 2)) >= largest) {
            ++tables.hashShrink;
        }
        tables.chainHead.assign(size_t{1} << (chainHashBits - tables.hashShrink), 0);
        tables.near.assign(size_t{1} << (nearHashBits - tables.hashShrink), 0);
        tables.far.assign(size_t{1} << (farHashBits - tables.hashShrink), 0);
        tables.chainRing = 1;
        while (tables.chainRing < chainWindow && tables.chainRing < largest) tables.chainRing <<= 1;
        tables.chain.reset(new uint32_t[tables.chainRing]);
        // Between two settles one step adds at most two bytes a literal (a
        // skip's longestStep, or two for each lazy step, of which there are
        // fewer than lazyCutoff) and a match.
        tables.codes.resize(std::min<size_t>(outputPiece, 2 * largest) + codesMargin);
    }
    const size_t window = std::min(size, size_t(farWindow) + readPiece + stepReach);
    if (tables.bytesSize < window) {
        tables.bytes.reset(new uint8_t[window]);
        tables.bytesSize = window;
    }
    if (uint64_t{tables.next} + size >= UINT32_MAX) {
        for (std::vector<uint32_t>* head : {&tables.chainHead, &tables.near, &tables.far}) {
            std::fill(head->begin(), head->end(), 0);
        }
        tables.next = 1;
    }
    const uint32_t start = tables.next;
    tables.next = uint32_t(start + size);
    return start;
}

}  // namespace

void countBytes(const uint8_t* data, size_t size, uint64_t counts[256]) {
    // Four tables, so that runs of one byte do not wait on one counter.
    uint32_t partial[4][256] = {};
    size_t i = 0;
    while (i < size) {
        size_t end = std::min(size, i + (size_t{1} << 30));
        for (; i + 4 <= end; i += 4) {
            ++partial[0][data[i]];
            ++partial[1][data[i + 1]];
            ++partial[2][data[i + 2]];
            ++partial[3][data[i + 3]];
        }
        for (; i < end; ++i) ++partial[0][data[i]];
        for (int value = 0; value < 256; ++value) {
            counts[value] += uint64_t{partial[0][value]} + partial[1][value] + partial[2][value] +
                             partial[3][value];
            partial[0][value] = partial[1][value] = partial[2][value] = partial[3][value] = 0;
        }
    }
}

uint8_t rarestOf(const uint64_t counts[256]) {
    return uint8_t(std::min_element(counts, counts + 256) - counts);
}

uint8_t rarestByte(const uint8_t* data, size_t size) {
    uint64_t counts[256] = {};
    countBytes(data, size, counts);
    return rarestOf(counts);
}

int64_t packCodes(PackTables& tables, size_t size, uint8_t escape, const PackInput& input,
                  const PackOutput& output, const PackLimits& limits) {
    // Positions are 32 bits, and an archive's files are under 2 GiB.
    if (size >= (size_t{1} << 31)) return packFailed;
    const uint32_t start = prepareTables(tables, size);
    const uint32_t end = uint32_t(start + size);
    Window window{input,
                  tables.bytes.get(),
                  uint32_t(tables.bytesSize),
                  tables.chainHead.data(),
                  tables.chain.get(),
                  tables.near.data(),
                  tables.far.data(),
                  64 - chainHashBits + tables.hashShrink,
                  32 - nearHashBits + tables.hashShrink,
                  64 - farHashBits + tables.hashShrink,
                  tables.chainRing - 1,
                  tables.chainRing,
                  start,
                  end,
                  start,
                  0,
                  end,
                  start};
    bool sampling = limits.sampleInput < size;
    if (sampling) window.readEnd = uint32_t(start + limits.sampleInput);
    Codes codes{output, limits.codes, escape, tables.codes};

    uint32_t position = start;
    uint32_t misses = 0;
    while (position < end) {
        if (sampling && uint64_t{position} + stepReach > window.readEnd) {
            const uint64_t packed = position - start;
            if (codes.total() > packed - packed / limits.sampleDivisor) return packPastLimit;
            sampling = false;
            window.readEnd = end;
        }
        if (!window.reachUpTo(position, uint32_t(std::min<uint64_t>(end, uint64_t{position} + stepReach)))) {
            return packFailed;
        }
        Match match = window.find(position, chainDepth);
        if (match.gain < leastGain) {
            const uint32_t step = std::min({longestStep, 1 + (misses >> skipShift), end - position});
            ++misses;
            codes.literals(window.at(position), step);
            position += step;
            window.inserted = std::max(window.inserted, position);
        } else {
            misses = 0;
            // Lazy matching: a literal here pays when the match one byte on
            // is worth more, two literals when the match two bytes on is
            // worth more by another byte. Not worth a search after a long
            // match, and a shallower one suffices after a fair one.
            while (position + 1 < end && match.length < lazyCutoff) {
                Match next = window.find(position + 1, match.length >= goodLength ? chainDepth / 4 : chainDepth);
                uint32_t skipped = 1;
                if (next.gain <= match.gain) {
                    if (position + 2 >= end) break;
                    next = window.find(position + 2, chainDepth / 4);
                    if (next.gain <= match.gain + 1) break;
                    skipped = 2;
                }
                codes.literals(window.at(position), skipped);
                position += skipped;
                match = next;
            }
            codes.match(match.length, match.distance);
            for (uint32_t p = std::max(window.inserted, position + 1); p < position + match.length; ++p) {
                window.insert(p);
            }
            position += match.length;
            window.inserted = std::max(window.inserted, position);
        }
        if (!codes.settle()) return codes.failed ? packFailed : packPastLimit;
    }
    if (codes.total() > codes.limit) return packPastLimit;
    return codes.flush() ? int64_t(codes.written) : packFailed;
}

void putPackedHead(uint8_t head[], uint32_t unpackedSize, uint32_t packedSize, uint8_t escape) {
    storeU32(head + packedHeadLayout::unpackedSize, unpackedSize);
    storeU32(head + packedHeadLayout::packedSize, packedSize);
    head[packedHeadLayout::escapeByte] = escape;
}

std::vector<uint8_t> packData(const uint8_t* data, size_t size) {
    const uint8_t escape = rarestByte(data, size);
    std::vector<uint8_t> out(packedHeadSize);
    out.reserve(packedHeadSize + size + size / 64);
    size_t taken = 0;
    PackInput input = [&](uint8_t* to, size_t count) {
        if (count > size - taken) return false;
        if (count != 0) std::memcpy(to, data + taken, count);
        taken += count;
        return true;
    };
    PackOutput output = [&](const uint8_t* from, size_t count) {
        out.insert(out.end(), from, from + count);
        return true;
    };
    PackTables tables;
    tables.largestInput = size;
    packCodes(tables, size, escape, input, output);
    putPackedHead(out.data(), uint32_t(size), uint32_t(out.size()), escape);
    return out;
}
