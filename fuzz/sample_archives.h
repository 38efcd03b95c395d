// Archives written by the project's writer for the seed corpora and the
// fixed folders that the targets resolve paths against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/archive/writer.h"

// Text that packs, bytes that do not, an empty file, a run of one byte, a
// Shift-JIS name and folders three deep; names differ from the game's only
// in what they hold.
ArchiveSource sampleArchiveTree();
// The writer's archive of the tree with these options (empty on refusal).
std::vector<uint8_t> sampleArchive(const ArchiveOptions& options);
// The contents of sampleArchiveTree and a few more shapes, for the packer.
std::vector<std::vector<uint8_t>> sampleContents();
