// Tuning: the longest match is the format's own limit; the window, the
// chain depth, the skipping and the least gain trade packing time and memory
// for size and for the unpacker's speed.
#include "tools/archive/packer.h"

#include <algorithm>
#include <cstring>

#include "archive/internal.h"

namespace {

// Farthest match searched (the format allows 16 MiB). Measured on a mixed
// corpus: 1 MiB packs within 0.1% of 4 MiB and binaries pack about 1.6
// times as fast, the chain ring (four bytes a position) staying in cache.
constexpr uint32_t windowSize = uint32_t{1} << 20;
static_assert(windowSize <= farthestMatch);
// Input read at once; the window moves by about this much.
constexpr size_t readPiece = size_t{1} << 20;
// Head table of the hash chains at most: more bits, fewer false candidates.
// Small inputs take fewer, so that clearing the table costs less than
// packing them.
constexpr int largestHashBits = 17;
constexpr int smallestHashBits = 10;
// Candidates examined per position. Measured on a mixed corpus: 32 packs
// about 0.7% smaller than 16 and leaves 3-5% fewer matches (the codes the
// unpacker spends most of its time on) for about 1.25 times the packing
// time; 64 gains two thirds as much again for 1.35 times as much more.
constexpr int chainDepth = 32;
// Lazy matching is tried only after a match shorter than lazyCutoff, and
// with a quarter of the depth after one of goodLength or more (as zlib does);
// two bytes on, always with a quarter.
constexpr uint32_t lazyCutoff = 32;
constexpr uint32_t goodLength = 12;
// A match this long ends the search at once: longer searches rarely gain.
constexpr uint32_t niceLength = 96;
// After 2^skipShift positions in a row without a match, each further probe
// skips one more byte (as LZ4 does), up to longestStep: incompressible data
// is passed over quickly and compressible data that follows is still found.
constexpr uint32_t skipShift = 5;
constexpr uint32_t longestStep = 64;
// Bytes a match must save to be taken. Each match is a code the unpacker
// decodes on its own, where a literal run is copied sixteen bytes at a time;
// the short matches that save one or two bytes are most of the codes.
// Measured: taking those that save two makes the mixed corpus about 1.6%
// smaller, and text unpack about 4% and pictures about 13% slower; those
// that save one, another tenth slower for under 1%.
constexpr int32_t leastGain = 3;
// Codes handed to the output at once.
constexpr size_t outputPiece = size_t{1} << 16;

uint32_t load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t distanceWidth(uint32_t distance) {
    return distance <= 256 ? 1 : distance <= 65536 ? 2 : 3;
}

int32_t matchBytes(uint32_t length, uint32_t distance) {
    return int32_t(2 + (length > longestShortMatch ? 1 : 0) + distanceWidth(distance));
}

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
    int32_t gain = 0;  // bytes saved against literals
};

// The input's last windowSize bytes before the packing position and the
// lookahead after it, with hash chains over the positions inserted.
// Positions are the input's; the chains hold position + 1, 0 for none.
struct Window {
    size_t size;
    const PackInput* input;
    std::vector<uint8_t> bytes;
    uint64_t base = 0;  // input position of bytes[0]
    size_t filled = 0;
    int hashShift;
    std::vector<uint32_t> head;
    std::vector<uint32_t> chain;  // a ring as long as the window
    size_t chainMask;
    uint64_t inserted = 0;        // positions below this are in the chains, or skipped

    Window(size_t count, const PackInput& source) : size(count), input(&source) {
        bytes.resize(std::min(count, windowSize + readPiece + longestMatch + 16));
        int bits = smallestHashBits;
        while (bits < largestHashBits && (size_t{1} << bits) < count) ++bits;
        hashShift = 32 - bits;
        head.assign(size_t{1} << bits, 0);
        size_t ring = 1;
        while (ring < std::min<size_t>(count, windowSize)) ring <<= 1;
        chain.assign(ring, 0);
        chainMask = ring - 1;
    }

    const uint8_t* at(uint64_t position) const { return bytes.data() + (position - base); }
    uint32_t hashAt(uint64_t position) const { return (load32(at(position)) * 2654435761u) >> hashShift; }

    // Makes the bytes up to `end` (at most the input's) readable, keeping
    // the window before `from`.
    bool reach(uint64_t from, uint64_t end) {
        end = std::min<uint64_t>(end, size);
        if (base + filled >= end) return true;
        uint64_t keep = from > windowSize ? from - windowSize : 0;
        if (keep > base) {
            size_t shift = size_t(keep - base);
            std::memmove(bytes.data(), bytes.data() + shift, filled - shift);
            filled -= shift;
            base = keep;
        }
        size_t count = std::min<size_t>(bytes.size() - filled, size_t(size - (base + filled)));
        if (!(*input)(bytes.data() + filled, count)) return false;
        filled += count;
        return true;
    }

    void insertUpTo(uint64_t end) {
        for (; inserted < end && inserted + 4 <= size; ++inserted) {
            uint32_t h = hashAt(inserted);
            chain[inserted & chainMask] = head[h];
            head[h] = uint32_t(inserted + 1);
        }
        inserted = std::max(inserted, end);
    }

    // The match at `position` that saves most, nearest first among equals;
    // the position is inserted afterwards.
    Match find(uint64_t position, int depthLimit = chainDepth) {
        Match best;
        insertUpTo(position);
        size_t limit = std::min<size_t>(longestMatch, size_t(size - position));
        if (limit < shortestMatch) return best;
        const uint8_t* here = at(position);
        uint32_t bestLength = shortestMatch - 1;
        uint32_t candidate = head[hashAt(position)];
        for (int depth = 0; depth < depthLimit && candidate != 0; ++depth) {
            uint64_t earlier = candidate - 1;
            uint64_t distance = position - earlier;
            if (distance > windowSize || distance > chain.size()) break;
            const uint8_t* there = at(earlier);
            if (there[bestLength] == here[bestLength] && load32(there) == load32(here)) {
                uint32_t length = uint32_t(commonLength(there, here, limit));
                int32_t gain = int32_t(length) - matchBytes(length, uint32_t(distance));
                // Farther candidates cost at least as much, so only a longer
                // one can save more.
                if (length > bestLength && gain > best.gain) {
                    best = {length, uint32_t(distance), gain};
                    bestLength = length;
                    if (length >= limit || length >= niceLength) break;
                }
            }
            candidate = chain[earlier & chainMask];
        }
        insertUpTo(position + 1);
        return best;
    }
};

// Codes gathered and handed on in pieces, counted against the limit.
struct Codes {
    const PackOutput* output;
    uint64_t limit;
    uint8_t escape;
    std::vector<uint8_t> pending;
    uint64_t written = 0;
    bool failed = false;

    bool flush() {
        if (!pending.empty() && !(*output)(pending.data(), pending.size())) failed = true;
        pending.clear();
        return !failed;
    }
    bool overLimit() const { return written + pending.size() > limit; }

    void literals(const uint8_t* from, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            pending.push_back(from[i]);
            if (from[i] == escape) pending.push_back(escape);
        }
    }

    void match(uint32_t length, uint32_t distance) {
        uint32_t lengthCode = length - shortestMatch;
        uint32_t width = distanceWidth(distance);
        uint32_t m = (lengthCode & 31) << 3 | (width - 1);
        if (length > longestShortMatch) m |= 4;
        pending.push_back(escape);
        pending.push_back(uint8_t(m < escape ? m : m + 1));
        if (length > longestShortMatch) pending.push_back(uint8_t(lengthCode >> 5));
        uint32_t field = distance - 1;
        for (uint32_t i = 0; i < width; ++i) pending.push_back(uint8_t(field >> (8 * i)));
    }

    // False when packing should stop: past the limit, or output failed.
    bool settle() {
        if (pending.size() < outputPiece) return !overLimit();
        if (overLimit()) return false;
        written += pending.size();
        return flush();
    }
};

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

int64_t packCodes(size_t size, uint8_t escape, const PackInput& input, const PackOutput& output,
                  const PackLimits& limits) {
    Window window(size, input);
    Codes codes{&output, limits.codes, escape, {}, 0, false};
    bool sampled = false;
    codes.pending.reserve(outputPiece + longestStep * 2 + 16);
    uint64_t position = 0;
    uint32_t misses = 0;
    while (position < size) {
        if (!window.reach(position, position + longestMatch + 8)) return packFailed;
        Match match = window.find(position);
        if (match.gain < leastGain) {
            uint32_t step = std::min(longestStep, 1 + (misses >> skipShift));
            step = uint32_t(std::min<uint64_t>(step, size - position));
            ++misses;
            codes.literals(window.at(position), step);
            position += step;
            if (step > 1) window.inserted = std::max(window.inserted, position);
        } else {
            misses = 0;
            // Lazy matching: a literal here pays when the match one byte on
            // saves more, two literals when the match two bytes on saves
            // more by another byte. Not worth a search after a long match,
            // and a shallower one suffices after a fair one.
            while (position + 1 < size && match.length < lazyCutoff) {
                if (!window.reach(position + 1, position + 1 + longestMatch + 8)) return packFailed;
                Match next = window.find(position + 1, match.length >= goodLength ? chainDepth / 4 : chainDepth);
                uint32_t skipped = 1;
                if (next.gain <= match.gain) {
                    if (position + 2 >= size) break;
                    if (!window.reach(position + 2, position + 2 + longestMatch + 8)) return packFailed;
                    next = window.find(position + 2, chainDepth / 4);
                    if (next.gain <= match.gain + 1) break;
                    skipped = 2;
                }
                codes.literals(window.at(position), skipped);
                position += skipped;
                match = next;
            }
            codes.match(match.length, match.distance);
            position += match.length;
            window.insertUpTo(position);
        }
        if (!codes.settle()) return codes.failed ? packFailed : packPastLimit;
        if (!sampled && position >= limits.sampleInput) {
            sampled = true;
            if (codes.written + codes.pending.size() > limits.sampleCodes) return packPastLimit;
        }
    }
    if (codes.overLimit()) return packPastLimit;
    codes.written += codes.pending.size();
    return codes.flush() ? int64_t(codes.written) : packFailed;
}

void putPackedHead(uint8_t head[], uint32_t unpackedSize, uint32_t packedSize, uint8_t escape) {
    for (int i = 0; i < 4; ++i) {
        head[i] = uint8_t(unpackedSize >> (8 * i));
        head[4 + i] = uint8_t(packedSize >> (8 * i));
    }
    head[8] = escape;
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
    packCodes(size, escape, input, output);
    putPackedHead(out.data(), uint32_t(size), uint32_t(out.size()), escape);
    return out;
}
