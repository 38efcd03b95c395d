/*
 * Builds one fixed tree of folders and files from a few byte contents and writes it with
 * buildArchive, for the seed corpora and fixed folders. sampleContents supplies the bytes,
 * sampleArchiveTree places them by index, and sampleArchive writes the tree. keyHeaderAndTables
 * keys the regions the reader deciphers first, reading the header's version and table block from a
 * deciphered copy.
 */
#include "fuzz/sample_archives.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "archive/internal.h"

namespace {

// Files carry dates, so that searches have some to turn into local dates.
ArchiveSource file(const std::string& name, std::vector<uint8_t> content) {
    // Fields fill ArchiveSource in declaration order: name, not a folder, content, two nonzero
    // dates around a zero, and no children.
    return {name, false, std::move(content), 0x01D9000000000000, 0, 0x01DA000000000000, {}, {}};
}

ArchiveSource folder(const std::string& name, std::vector<ArchiveSource> children) {
    return {name, true, {}, 0, 0, 0, std::move(children), {}};
}

std::vector<uint8_t> textBytes(int lines) {
    std::string text;
    // The repeated prefix gives the packer matches; the number counts down from 356, so 20 lines
    // end at 337.
    for (int i = 0; i < lines; ++i) text += "the seven states, year " + std::to_string(356 - i) + "\n";
    return {text.begin(), text.end()};
}

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    // A fixed seed gives the same bytes on every run; each 32-bit output keeps only its low byte.
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> sampleContents() {
    std::vector<uint8_t> mixed = textBytes(20);
    std::vector<uint8_t> tail = noise(300, 3);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    mixed.insert(mixed.end(), 400, 0x00);
    // sampleArchiveTree takes these by index, so their order must stay.
    return {textBytes(60), noise(700, 7), {}, std::vector<uint8_t>(3000, 0x2A), mixed,
            std::vector<uint8_t>{1, 2, 3}};
}

ArchiveSource sampleArchiveTree() {
    std::vector<std::vector<uint8_t>> contents = sampleContents();
    // "城" in Shift-JIS: a two-byte name whose second byte is a letter.
    const std::string castle = "\x8F\xE9.png";
    return folder("", {
        file("map.png", contents[1]),
        file("readme.txt", contents[0]),
        file("empty", contents[2]),
        folder("sound", {
            file("n38.mp3", contents[3]),
            folder("cues", {file("sei.mp3", contents[4]), folder("deep", {file(castle, contents[5])})}),
        }),
        file(castle, contents[4]),
        // Longer than the 259 characters a search result holds.
        file(std::string(300, 'L') + ".png", contents[5]),
    });
}

std::vector<uint8_t> sampleArchive(const ArchiveOptions& options) {
    std::vector<uint8_t> archive;
    if (!buildArchive(sampleArchiveTree(), options, &archive).empty()) archive.clear();
    return archive;
}

void keyHeaderAndTables(uint8_t* bytes, size_t size, bool headerIsPlain, bool secondKey) {
    uint8_t key[archiveKeyLength];
    if (secondKey) {
        makeSecondArchiveKey(key);
    } else {
        makeArchiveKey(nullptr, key);
    }
    if (size == 0) return;
    uint8_t stored[longestHeaderSize] = {};
    // A zero-padded copy lets a short input be read as a whole header without reading past size.
    std::memcpy(stored, bytes, std::min<size_t>(size, sizeof stored));
    if (!headerIsPlain) applyArchiveKey(stored, sizeof stored, 0, key);
    ArchiveHeader header = loadArchiveHeader(stored);
    // Below version 5 every byte is keyed by its offset.
    if (header.version < 5 || size > keyPositionLimit) {
        applyArchiveKey(bytes, uint32_t(std::min<size_t>(size, keyPositionLimit)), 0, key);
        return;
    }
    applyArchiveKey(bytes, uint32_t(std::min<size_t>(size, sizeof stored)), 0, key);
    uint32_t blockSize = header.tableBlockSize, blockStart = header.tableBlockStart;
    // A table block starting at or past the end is skipped; one running past it is cut at size.
    if (blockStart < size) {
        applyArchiveKey(bytes + blockStart, uint32_t(std::min<size_t>(blockSize, size - blockStart)), 0, key);
    }
}
