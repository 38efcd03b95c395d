// The archive's packed form: a 9-byte head (unpackedSize, packedSize, the
// escape byte), then codes. A byte other than the escape stands for itself;
// the escape twice stands for one escape byte; the escape and a match value
// introduce a copy of earlier output.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the head's fields lie: two sizes of four bytes, then the escape.
namespace packedHeadLayout {
constexpr uint32_t unpackedSize = 0;
constexpr uint32_t packedSize = 4;
constexpr uint32_t escapeByte = 8;
}  // namespace packedHeadLayout
constexpr uint32_t packedHeadSize = packedHeadLayout::escapeByte + 1;
constexpr uint32_t shortestMatch = 4;
// Five length bits in the match value and eight in the extra byte.
constexpr uint32_t longestMatch = (uint32_t{1} << 13) + 3;
// The longest length that needs no extra byte.
constexpr uint32_t longestShortMatch = 35;
// Distance fields of one, two or three bytes.
constexpr uint32_t farthestMatch = uint32_t{1} << 24;

struct PackedData {
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint8_t escapeByte;
};

// The head of a packed form of `length` bytes; -1 when it is shorter than
// its head.
int readPackedHead(const uint8_t* packed, size_t length, PackedData* head);

// Unpacks the packed form (`packedLength` bytes, head first) into target
// (`targetSize` bytes) and returns the head's unpackedSize. With a null
// target it only reads the head. Returns -1 for damaged data: a head that
// announces more bytes than given or more output than the target holds, a
// code cut short, a match reaching before the output's start or past its
// end, a match value whose low two bits are 3, or codes that do not fill
// exactly unpackedSize bytes. It never reads or writes outside the two
// buffers; after -1 the target holds what was written up to the fault.
int32_t unpackData(const uint8_t* packed, size_t packedLength, uint8_t* target, size_t targetSize);
