// The packer of the archive's packed form: hash-chained match search over
// the whole window, a cheapest-path choice between literals and matches,
// and the rarest byte of the input as the escape byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The byte value that occurs least often (the smallest such value).
uint8_t rarestByte(const uint8_t* data, size_t size);
// The whole packed form of data, head first. Packing is lossless for any
// input; whether it is smaller than the input is the caller's to judge.
std::vector<uint8_t> packData(const uint8_t* data, size_t size);
