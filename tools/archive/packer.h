// The packer of the archive's packed form: a greedy match search over hash
// chains of bounded depth with two steps of lazy matching, skipping ahead
// faster after repeated misses, over a sliding window, so that an input of
// any size is packed in bounded memory. The rarest byte of the input is the
// escape byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The byte value that occurs least often (the smallest such value), in
// counts of every byte value gathered from any number of pieces.
void countBytes(const uint8_t* data, size_t size, uint64_t counts[256]);
uint8_t rarestOf(const uint64_t counts[256]);
uint8_t rarestByte(const uint8_t* data, size_t size);

// Fills `to` with exactly `count` further bytes of the input.
using PackInput = std::function<bool(uint8_t* to, size_t count)>;
// Takes the next `count` bytes of the codes.
using PackOutput = std::function<bool(const uint8_t* from, size_t count)>;

constexpr int64_t packPastLimit = -1;
constexpr int64_t packFailed = -2;

// Where packing gives up: past `codes` bytes of codes in all, or past
// `sampleCodes` bytes by the time `sampleInput` bytes of input are packed
// (an input whose start does not pack is taken for incompressible).
struct PackLimits {
    uint64_t codes = UINT64_MAX;
    uint64_t sampleInput = UINT64_MAX;
    uint64_t sampleCodes = UINT64_MAX;
};

// Packs the `size` bytes that `input` gives into codes (the head is the
// caller's), written through `output` in pieces. Returns the number of code
// bytes; packPastLimit as soon as a limit is passed (the rest of the input
// is then left unread); packFailed when input or output fails.
int64_t packCodes(size_t size, uint8_t escape, const PackInput& input, const PackOutput& output,
                  const PackLimits& limits = {});

// The packed form's head for the given sizes and escape byte.
void putPackedHead(uint8_t head[], uint32_t unpackedSize, uint32_t packedSize, uint8_t escape);

// The whole packed form of data, head first. Packing is lossless for any
// input; whether it is smaller than the input is the caller's to judge.
std::vector<uint8_t> packData(const uint8_t* data, size_t size);
