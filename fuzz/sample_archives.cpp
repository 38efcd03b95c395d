#include "fuzz/sample_archives.h"

#include <random>

namespace {

ArchiveSource file(const std::string& name, std::vector<uint8_t> content) {
    ArchiveSource source;
    source.name = name;
    source.content = std::move(content);
    source.creationTime = 0x01D9000000000000;
    source.lastWriteTime = 0x01DA000000000000;
    return source;
}

ArchiveSource folder(const std::string& name, std::vector<ArchiveSource> children) {
    ArchiveSource source;
    source.name = name;
    source.isDirectory = true;
    source.children = std::move(children);
    return source;
}

std::vector<uint8_t> textBytes(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "the seven states, year " + std::to_string(356 - i) + "\n";
    return {text.begin(), text.end()};
}

std::vector<uint8_t> noise(size_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

}  // namespace

std::vector<std::vector<uint8_t>> sampleContents() {
    std::vector<uint8_t> mixed = textBytes(20);
    std::vector<uint8_t> tail = noise(300, 3);
    mixed.insert(mixed.end(), tail.begin(), tail.end());
    mixed.insert(mixed.end(), 400, 0x00);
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
    });
}

std::vector<uint8_t> sampleArchive(const ArchiveOptions& options) {
    std::vector<uint8_t> archive;
    if (!buildArchive(sampleArchiveTree(), options, &archive).empty()) archive.clear();
    return archive;
}
