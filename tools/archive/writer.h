// Writes archives for the reader: the tables, the key, and each file packed
// where packing makes it worthwhile (at least 1/16 smaller).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One file or folder to write. Names are 8-bit text in the archive's code
// page (Shift-JIS below version 4), one path component each.
struct ArchiveSource {
    std::string name;
    bool isDirectory = false;
    std::vector<uint8_t> content;
    uint64_t creationTime = 0;  // FILETIMEs
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    std::vector<ArchiveSource> children;
    std::string path;  // when set, the content is read from this file as it is written
};

struct ArchiveOptions {
    uint16_t version = 5;
    uint32_t codePage = 932;  // stored from version 4
    bool secondKey = false;
    bool pack = true;         // from version 2
};

// Takes `count` bytes of the archive at `offset` from its start. The data
// area is written first, front to back, and the header and tables last.
using ArchiveOutput = std::function<bool(uint64_t offset, const uint8_t* from, size_t count)>;

// The archive of the root folder's children through `output`, one file at a
// time, so that a tree read from files (`path`) needs no more memory than
// its tables and the packer's window. Returns "" on success, else why the
// tree cannot be written: a code page the reader cannot serve, an archive
// beyond the format's sizes, a file that cannot be read, output that fails,
// or a name that no path through the reader's file layer would find again,
// with the name's path (see checkFoundByPath and checkTellsApart in
// writer.cpp).
std::string streamArchive(const ArchiveSource& root, const ArchiveOptions& options,
                          const ArchiveOutput& output);
// The same archive in memory.
std::string buildArchive(const ArchiveSource& root, const ArchiveOptions& options,
                         std::vector<uint8_t>* archive);

// Names between UTF-16 and a code page, through the platform. False when
// the text cannot be converted exactly.
bool toCodePage(const std::u16string& wide, uint32_t codePage, std::string* bytes);
bool fromCodePage(const std::string& bytes, uint32_t codePage, std::u16string* wide);
