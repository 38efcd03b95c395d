// Archives made at test time by the writer, and the helpers that open them
// up to damage them on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tools/archive/writer.h"

std::vector<uint8_t> bytesOf(const std::string& text);
ArchiveSource fileSource(const std::string& name, std::vector<uint8_t> content);
ArchiveSource folderSource(const std::string& name, std::vector<ArchiveSource> children);

// A small tree: text that packs, bytes that do not, an empty file, a file
// full of one byte, and folders two deep.
ArchiveSource sampleTree();

// The writer's archive; fails the test when the writer refuses.
std::vector<uint8_t> writeArchive(const ArchiveSource& root, const ArchiveOptions& options = {});

// A folder of its own for each test, removed at the end.
struct TemporaryFolder {
    std::filesystem::path path;
    TemporaryFolder();
    ~TemporaryFolder();
    std::filesystem::path file(const std::string& name, const std::vector<uint8_t>& bytes) const;
};

// Everything an archive enciphers, deciphered in place (header, table block,
// every file's stored bytes), and back. Returns the key that the archive
// used.
void decipherWholeArchive(std::vector<uint8_t>& archive, uint8_t key[archiveKeyLength]);
void encipherWholeArchive(std::vector<uint8_t>& archive, const uint8_t key[archiveKeyLength]);

void storeU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// Open plain file descriptors of the process: an open that fails must leave
// none behind.
int openDescriptorCount();

// The whole content of the file at path inside an open archive, or "<none>".
std::string readArchivedFile(ArchiveReader* reader, const std::string& path);

// A refusal as gtest shows it in a failed expectation: its phrase.
void PrintTo(ArchiveRefusal refusal, std::ostream* out);
