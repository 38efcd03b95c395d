// unpackData on arbitrary bytes and target sizes never reads or writes
// outside its two buffers, and it accepts and unpacks exactly what a plain
// byte-by-byte reading of the packed form does.
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/internal.h"
#include "fuzz/fuzz_input.h"

namespace {

// Targets beyond this would only measure the allocator.
constexpr uint32_t largestTarget = 1u << 22;

// The packed form read one byte at a time, the way the format is written
// down, refusing every form that breaks its limits: the answer the unpacker
// must give, and the bytes.
int32_t unpackSlowly(const uint8_t* packed, size_t packedLength, size_t targetSize,
                     std::vector<uint8_t>* out) {
    PackedData head;
    if (readPackedHead(packed, packedLength, &head) != 0 || head.unpackedSize > uint32_t{INT32_MAX}) return -1;
    if (head.packedSize < packedHeadSize || head.packedSize > packedLength) return -1;
    if (head.unpackedSize > targetSize) return -1;
    out->clear();
    size_t in = packedHeadSize;
    const size_t end = head.packedSize;
    const uint8_t escape = head.escapeByte;
    while (in < end) {
        uint8_t b = packed[in++];
        if (b != escape) {
            out->push_back(b);
        } else {
            if (in == end) return -1;
            uint8_t k = packed[in++];
            if (k == escape) {
                out->push_back(escape);
            } else {
                uint32_t m = k > escape ? k - 1u : k;
                uint32_t length = m >> 3;
                if (m & 4) {
                    if (in == end) return -1;
                    length |= uint32_t{packed[in++]} << 5;
                }
                length += 4;
                uint32_t width = (m & 3) + 1;
                if (width == 4 || end - in < width) return -1;
                uint32_t distance = 0;
                for (uint32_t i = 0; i < width; ++i) distance |= uint32_t{packed[in++]} << (8 * i);
                distance += 1;
                if (distance > out->size()) return -1;
                for (uint32_t i = 0; i < length; ++i) out->push_back((*out)[out->size() - distance]);
            }
        }
        if (out->size() > head.unpackedSize) return -1;
    }
    return out->size() == head.unpackedSize ? int32_t(head.unpackedSize) : -1;
}

}  // namespace

// Input: the target's size (u32, taken modulo largestTarget + 1), then the
// packed form.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    uint32_t targetSize = input.u32() % (largestTarget + 1);
    std::vector<uint8_t> packedBytes = input.bytes(size);
    // Buffers of exactly their sizes, so that one byte beyond is caught.
    size_t packedLength = packedBytes.size();
    std::unique_ptr<uint8_t[]> packed(new uint8_t[packedLength]);
    if (packedLength != 0) std::memcpy(packed.get(), packedBytes.data(), packedLength);
    std::unique_ptr<uint8_t[]> target(new uint8_t[targetSize]);

    PackedData head{};
    int headRead = readPackedHead(packed.get(), packedLength, &head);
    int32_t announced = unpackData(packed.get(), packedLength, nullptr, 0);
    bool sizeUsable = headRead == 0 && head.unpackedSize <= uint32_t{INT32_MAX};
    fuzzCheck(sizeUsable ? announced == int32_t(head.unpackedSize) : announced == -1,
              "a head-only call returns the head's size");

    int32_t result = unpackData(packed.get(), packedLength, target.get(), targetSize);
    std::vector<uint8_t> expected;
    int32_t slowResult = unpackSlowly(packed.get(), packedLength, targetSize, &expected);
    fuzzCheck(result == slowResult, "the unpacker accepts what the plain reading accepts");
    if (result > 0) {
        fuzzCheck(std::memcmp(target.get(), expected.data(), size_t(result)) == 0,
                  "the unpacker gives the plain reading's bytes");
    }
    if (result != -1) {
        fuzzCheck(headRead == 0, "a success has a head");
        fuzzCheck(uint32_t(result) == head.unpackedSize, "a success returns the head's size");
        fuzzCheck(uint32_t(result) <= targetSize, "a success fits the target");
        fuzzCheck(head.packedSize <= packedLength, "a success used only the given bytes");
        // The same form into a target of exactly its size gives the same
        // bytes: the room behind the output changes nothing.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(result)]);
        fuzzCheck(unpackData(packed.get(), packedLength, exact.get(), size_t(result)) == result,
                  "the form unpacks into a target of exactly its size");
        fuzzCheck(std::memcmp(exact.get(), target.get(), size_t(result)) == 0,
                  "the output does not depend on the target's size");
    }
    return 0;
}
