/*
 * Builds the inputs and bytes archive tests work on: packer sources with fixed dates, a sample
 * tree, and a wrapper that fails the test on any packer complaint. Also provides a temporary
 * folder that removes itself, along with helpers that strip or reapply the archive key so a test
 * can edit plain archive bytes. decipherWholeArchive must come before encipherWholeArchive.
 * Encipher works in the reverse order, because keyFiles needs to read the header and file table
 * while they are still plain.
 */
#include "tests/archive/fixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "archive/internal.h"

namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

ArchiveSource fileSource(const std::string& name, std::vector<uint8_t> content) {
    ArchiveSource source;
    source.name = name;
    source.content = std::move(content);
    // Fixed values, so every packed file carries the same known dates on every run.
    source.creationTime = 0x01D9000000000000;
    source.lastWriteTime = 0x01DA000000000000;
    return source;
}

ArchiveSource folderSource(const std::string& name, std::vector<ArchiveSource> children) {
    ArchiveSource source;
    source.name = name;
    source.isDirectory = true;
    source.children = std::move(children);
    return source;
}

ArchiveSource sampleTree() {
    std::string text;
    // 200 lines that repeat the same words with a changing number, about 40 bytes each.
    for (int i = 0; i < 200; ++i) text += "the seven states rise and fall, year " + std::to_string(356 - i) + "\n";
    std::vector<uint8_t> noise(3000);
    // A fixed seed gives the same 3000 noise bytes on every run.
    std::mt19937 random(7);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    return folderSource("", {
        fileSource("map.png", noise),
        fileSource("readme.txt", bytesOf(text)),
        fileSource("empty", {}),
        folderSource("sound", {
            fileSource("n38.mp3", std::vector<uint8_t>(5000, 0x2A)),
            folderSource("cues", {fileSource("sei.mp3", bytesOf(text.substr(100, 900)))}),
        }),
    });
}

std::vector<uint8_t> writeArchive(const ArchiveSource& root, const ArchiveOptions& options) {
    std::vector<uint8_t> archive;
    // buildArchive reports a problem as text, empty on success. EXPECT is used rather than ASSERT
    // because this function returns a value, and on failure the vector comes back as the packer
    // left it.
    std::string problem = buildArchive(root, options, &archive);
    EXPECT_EQ(problem, "");
    return archive;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "archive-test-XXXXXX").string();
    // mkdtemp creates the folder and rewrites the XXXXXX suffix in place, which std::string::data
    // allows since C++17.
    path = mkdtemp(pattern.data());
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path, ignored);
}

fs::path TemporaryFolder::file(const std::string& name, const std::vector<uint8_t>& bytes) const {
    fs::path where = path / name;
    fs::create_directories(where.parent_path());
    // trunc replaces any earlier content, so writing the same name twice leaves only the second
    // bytes.
    std::ofstream out(where, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return where;
}

namespace {

// Each file's stored bytes, found by scanning the plain file table, which
// the writer fills with every entry in one run.
void keyFiles(std::vector<uint8_t>& archive, const ArchiveHeader& header, const uint8_t* key) {
    uint32_t entrySize = fileEntrySize(header.version);
    const uint8_t* block = archive.data() + header.tableBlockStart;
    // Offsets are relative to the table block. The loop condition stops before a trailing partial
    // entry.
    for (uint32_t at = header.fileTableOffset; at + entrySize <= header.directoryTableOffset;
         at += entrySize) {
        const uint8_t* entry = block + at;
        if (loadU32(entry + fileEntryLayout::attributes) & directoryAttribute) continue;
        uint32_t size = loadU32(entry + fileEntryLayout::size);
        // Only version 2 on carries a packed size; a file without one is keyed over its full size.
        uint32_t packed = header.version >= 2 ? loadU32(entry + fileEntryLayout::packedSize) : notPacked;
        uint32_t count = packed != notPacked ? packed : size;
        uint32_t start = header.dataAreaStart + loadU32(entry + fileEntryLayout::dataOffset);
        // From version 5 on, the key position is the file's size; otherwise it is the file's
        // absolute start.
        applyArchiveKey(archive.data() + start, count, int32_t(header.version >= 5 ? size : start), key);
    }
}

ArchiveHeader plainHeader(const std::vector<uint8_t>& archive, const uint8_t* key) {
    uint8_t bytes[longestHeaderSize] = {};
    // Works on a copy, zero-padded when the archive is shorter than the longest header, so the
    // archive itself is left unchanged.
    std::copy_n(archive.begin(), std::min<size_t>(longestHeaderSize, archive.size()), bytes);
    applyArchiveKey(bytes, longestHeaderSize, 0, key);
    return loadArchiveHeader(bytes);
}

}  // namespace

void decipherWholeArchive(std::vector<uint8_t>& archive, uint8_t key[archiveKeyLength]) {
    makeArchiveKey(nullptr, key);
    // The magic decides which of the two keys the archive uses. The chosen key stays in key for
    // re-enciphering.
    if (plainHeader(archive, key).magic != archiveMagic) makeSecondArchiveKey(key);
    ArchiveHeader header = plainHeader(archive, key);
    ASSERT_EQ(header.magic, archiveMagic);
    // Below version 5, the whole archive is keyed as one run from position 0.
    if (header.version < 5) {
        applyArchiveKey(archive.data(), uint32_t(archive.size()), 0, key);
        return;
    }
    // From version 5 on, the header, the table block and each file are keyed separately. The
    // header and table go first so keyFiles can read them plain.
    applyArchiveKey(archive.data(), archiveHeaderSize(header.version), 0, key);
    applyArchiveKey(archive.data() + header.tableBlockStart, header.tableBlockSize, 0, key);
    keyFiles(archive, header, key);
}

void encipherWholeArchive(std::vector<uint8_t>& archive, const uint8_t key[archiveKeyLength]) {
    // Expects an archive already made plain, since the header is read unkeyed.
    ArchiveHeader header = loadArchiveHeader(archive.data());
    if (header.version < 5) {
        applyArchiveKey(archive.data(), uint32_t(archive.size()), 0, key);
        return;
    }
    keyFiles(archive, header, key);
    applyArchiveKey(archive.data() + header.tableBlockStart, header.tableBlockSize, 0, key);
    applyArchiveKey(archive.data(), archiveHeaderSize(header.version), 0, key);
}

void storeU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) { storeU32(bytes.data() + at, value); }

int openDescriptorCount() {
    int count = 0;
    // The listing may include the descriptor the iterator itself holds, so compare two counts
    // rather than expecting an absolute value.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

std::string readArchivedFile(ArchiveReader* reader, const std::string& path) {
    const uint8_t* stored = findFileEntry(reader, path.c_str());
    if (stored == nullptr) return "<none>";
    // The buffer is sized from the entry's size. A nonzero load result yields "<damaged>" in place
    // of partial content.
    std::string content(loadFileEntry(reader, stored).size, '\0');
    if (loadArchiveFile(reader, stored, reinterpret_cast<uint8_t*>(content.data())) != 0) return "<damaged>";
    return content;
}

// Lets googletest print a refusal as its description in failure messages.
void PrintTo(ArchiveRefusal refusal, std::ostream* out) { *out << describeArchiveRefusal(refusal); }
