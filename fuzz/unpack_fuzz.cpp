// unpackData on arbitrary bytes and target sizes never reads or writes
// outside its two buffers, and a success fills exactly the head's size.
#include <climits>
#include <cstring>
#include <memory>

#include "archive/unpack.h"
#include "fuzz/fuzz_input.h"

namespace {

// Targets beyond this would only measure the allocator.
constexpr uint32_t largestTarget = 1u << 22;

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
