// The packer of the archive's packed form. The codes carry no entropy
// coding: a literal costs its byte and a match two to six, so the size
// depends on which matches are taken. The packer takes them by lazy
// matching (a literal is sent first when the match one or two bytes on is
// worth more) under a cost model of the format and of the unpacker's time,
// and finds them along hash chains over the last 128 KiB, in a table of
// the nearest four-byte repeats, and, up to the format's 16 MiB, in a table
// of eight-byte repeats. The rarest byte of the input is the escape byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Where packing gives up: past `codes` bytes of codes in all; or, before it
// asks for input beyond the first `sampleInput` bytes, when the codes of what
// it has packed so far save less than 1/`sampleDivisor` of it (an input whose
// start does not pack is taken for incompressible, and the caller has been
// asked for no more than sampleInput bytes).
struct PackLimits {
    uint64_t codes = UINT64_MAX;
    uint64_t sampleInput = UINT64_MAX;
    uint32_t sampleDivisor = 1;
};

// What the packer keeps from one input to the next, so that an archive of
// many small files clears nothing for each: hash tables that hold positions
// counted on across inputs (an entry below the input's first position
// belongs to an earlier one), its window of input bytes, and its codes. The
// chain ring and the window are left uninitialised: an entry is read only
// after the input that owns it wrote it, so memory is touched only as far
// as inputs reach (up to about 21 MiB, for an input of 20 MiB or more).
struct PackTables {
    std::vector<uint32_t> chainHead;    // per hash of five bytes: the latest position
    std::unique_ptr<uint32_t[]> chain;  // per position, a ring: the one before it of its hash
    std::vector<uint32_t> near;         // per hash of four bytes: the latest position
    std::vector<uint32_t> far;          // per hash of eight bytes: the latest position searched
    std::unique_ptr<uint8_t[]> bytes;   // the input's window and look-ahead
    size_t bytesSize = 0;
    std::vector<uint8_t> codes;  // codes not yet handed to the output
    uint32_t next = 1;           // the position of the next input's first byte; 0 is none
    // The largest input the tables will see, which sizes them when they are
    // made: packData's own tables serve one input, an archive's any number.
    size_t largestInput = SIZE_MAX;
    int hashShrink = 0;      // hash tables this many bits smaller than the packer's own sizes
    uint32_t chainRing = 0;  // positions the chain ring holds
};

// Packs the `size` bytes that `input` gives into codes (the head is the
// caller's), written through `output` in pieces. Returns the number of code
// bytes; packPastLimit as soon as a limit is passed (the rest of the input
// is then left unread); packFailed when input or output fails.
int64_t packCodes(PackTables& tables, size_t size, uint8_t escape, const PackInput& input,
                  const PackOutput& output, const PackLimits& limits = {});

// The packed form's head for the given sizes and escape byte.
void putPackedHead(uint8_t head[], uint32_t unpackedSize, uint32_t packedSize, uint8_t escape);

// The whole packed form of data, head first, with tables of its own.
// Packing is lossless for any input; whether it is smaller than the input is
// the caller's to judge.
std::vector<uint8_t> packData(const uint8_t* data, size_t size);
