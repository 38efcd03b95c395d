// Tuning: the window and the longest match are the format's own limits; the
// rest trades packing time for size.
#include "tools/archive/packer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "archive/unpack.h"

namespace {

// Head table of the hash chains: more bits, fewer false candidates.
constexpr int hashBits = 17;
// Candidates examined per position; deeper finds longer and nearer matches.
constexpr int chainDepth = 128;
// A match at least this long is taken at once, without weighing the
// positions it covers: long runs pack quickly and lose almost nothing.
constexpr uint32_t niceLength = 512;
// Positions weighed together in one cheapest-path pass; matches are cut at
// the end of a pass.
constexpr size_t passLength = size_t{1} << 20;
// Path costs in eighths of a byte, with one more for each match, so that at
// equal size fewer, longer matches win (each code costs the unpacker time).
constexpr uint32_t byteCost = 8;
constexpr uint32_t matchCodeCost = 1;

uint32_t load32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

uint32_t hashAt(const uint8_t* p) { return (load32(p) * 2654435761u) >> (32 - hashBits); }

uint32_t distanceWidth(uint32_t distance) {
    return distance <= 256 ? 1 : distance <= 65536 ? 2 : 3;
}

uint32_t matchBytes(uint32_t length, uint32_t distance) {
    return 2 + (length > longestShortMatch ? 1 : 0) + distanceWidth(distance);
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

struct Candidate {
    uint32_t length;
    uint32_t distance;
};

struct MatchFinder {
    const uint8_t* data;
    size_t size;
    std::vector<int64_t> head;
    std::vector<int64_t> previous;  // a ring as long as the window
    size_t ringMask;
    size_t inserted = 0;            // positions below this are in the chains

    MatchFinder(const uint8_t* bytes, size_t count) : data(bytes), size(count) {
        head.assign(size_t{1} << hashBits, -1);
        size_t ring = 1;
        while (ring < std::min<size_t>(count, farthestMatch)) ring <<= 1;
        previous.assign(ring, -1);
        ringMask = ring - 1;
    }

    void insertUpTo(size_t end) {
        for (; inserted < end && inserted + 4 <= size; ++inserted) {
            uint32_t h = hashAt(data + inserted);
            previous[inserted & ringMask] = head[h];
            head[h] = int64_t(inserted);
        }
        inserted = std::max(inserted, end);
    }

    // Matches at `at`, longer one by one, each at the nearest distance that
    // reaches its length; at most `limit` bytes long.
    void find(size_t at, size_t limit, std::vector<Candidate>& found) {
        found.clear();
        insertUpTo(at);
        if (at + 4 > size || limit < shortestMatch) return;
        int64_t oldest = int64_t(at) - int64_t(farthestMatch);
        size_t best = shortestMatch - 1;
        int64_t candidate = head[hashAt(data + at)];
        for (int depth = 0; depth < chainDepth && candidate >= 0 && candidate >= oldest; ++depth) {
            const uint8_t* earlier = data + candidate;
            if (earlier[best] == data[at + best] && load32(earlier) == load32(data + at)) {
                size_t length = commonLength(earlier, data + at, limit);
                if (length > best) {
                    best = length;
                    found.push_back({uint32_t(length), uint32_t(at - size_t(candidate))});
                    if (length >= limit || length >= niceLength) break;
                }
            }
            candidate = previous[size_t(candidate) & ringMask];
        }
        insertUpTo(at + 1);
    }
};

void emitMatch(std::vector<uint8_t>& out, uint8_t escape, uint32_t length, uint32_t distance) {
    uint32_t lengthCode = length - shortestMatch;
    uint32_t width = distanceWidth(distance);
    uint32_t m = (lengthCode & 31) << 3 | (width - 1);
    if (length > longestShortMatch) m |= 4;
    out.push_back(escape);
    out.push_back(uint8_t(m < escape ? m : m + 1));
    if (length > longestShortMatch) out.push_back(uint8_t(lengthCode >> 5));
    uint32_t field = distance - 1;
    for (uint32_t i = 0; i < width; ++i) out.push_back(uint8_t(field >> (8 * i)));
}

}  // namespace

uint8_t rarestByte(const uint8_t* data, size_t size) {
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];
    return uint8_t(std::min_element(counts, counts + 256) - counts);
}

std::vector<uint8_t> packData(const uint8_t* data, size_t size) {
    const uint8_t escape = rarestByte(data, size);
    std::vector<uint8_t> out(packedHeadSize);
    out.reserve(packedHeadSize + size + size / 64);
    MatchFinder finder(data, size);

    constexpr uint32_t unreached = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> cost, stepLength, stepDistance;
    std::vector<Candidate> found;
    std::vector<std::pair<uint32_t, uint32_t>> path;
    for (size_t passStart = 0; passStart < size; passStart += passLength) {
        size_t passEnd = std::min(size, passStart + passLength);
        size_t span = passEnd - passStart;
        cost.assign(span + 1, unreached);
        stepLength.assign(span + 1, 0);
        stepDistance.assign(span + 1, 0);
        cost[0] = 0;
        auto relax = [&](size_t to, uint32_t value, uint32_t length, uint32_t distance) {
            if (value < cost[to]) {
                cost[to] = value;
                stepLength[to] = length;
                stepDistance[to] = distance;
            }
        };
        for (size_t i = 0; i < span;) {
            size_t at = passStart + i;
            relax(i + 1, cost[i] + byteCost * (data[at] == escape ? 2 : 1), 1, 0);
            size_t limit = std::min<size_t>(longestMatch, span - i);
            finder.find(at, limit, found);
            if (!found.empty() && found.back().length >= niceLength) {
                const Candidate& longest = found.back();
                relax(i + longest.length,
                      cost[i] + byteCost * matchBytes(longest.length, longest.distance) + matchCodeCost,
                      longest.length, longest.distance);
                i += longest.length;
                continue;
            }
            uint32_t from = shortestMatch;
            for (const Candidate& candidate : found) {
                for (uint32_t length = from; length <= candidate.length; ++length) {
                    relax(i + length,
                          cost[i] + byteCost * matchBytes(length, candidate.distance) + matchCodeCost,
                          length, candidate.distance);
                }
                from = candidate.length + 1;
            }
            ++i;
        }
        path.clear();
        for (size_t i = span; i > 0; i -= stepLength[i]) path.push_back({stepLength[i], stepDistance[i]});
        size_t at = passStart;
        for (auto step = path.rbegin(); step != path.rend(); ++step) {
            if (step->second == 0) {
                out.push_back(data[at]);
                if (data[at] == escape) out.push_back(escape);
            } else {
                emitMatch(out, escape, step->first, step->second);
            }
            at += step->first;
        }
    }
    uint32_t unpackedSize = uint32_t(size), packedSize = uint32_t(out.size());
    for (int i = 0; i < 4; ++i) {
        out[size_t(i)] = uint8_t(unpackedSize >> (8 * i));
        out[size_t(4 + i)] = uint8_t(packedSize >> (8 * i));
    }
    out[8] = escape;
    return out;
}
