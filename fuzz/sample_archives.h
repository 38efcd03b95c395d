// Archives written by the project's writer for the seed corpora and the
// fixed folders that the targets resolve paths against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive/writer.h"

// Text that packs, bytes that do not, an empty file, a run of one byte, a
// Shift-JIS name, a name longer than a search result holds, and folders
// three deep.
ArchiveSource sampleArchiveTree();
// The writer's archive of the tree with these options (empty on refusal).
std::vector<uint8_t> sampleArchive(const ArchiveOptions& options);
// The key over what the reader deciphers before it trusts anything: the
// header and the table block (versions 5 and up), or the whole archive
// (below 5). headerIsPlain says which form the bytes are in now; the same
// call enciphers and deciphers. Stored files of version 5 stay as they are.
void keyHeaderAndTables(uint8_t* bytes, size_t size, bool headerIsPlain, bool secondKey);
// The contents of sampleArchiveTree and a few more shapes, for the packer.
std::vector<std::vector<uint8_t>> sampleContents();
