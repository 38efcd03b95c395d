// A file replaced whole or not at all: its name holds what it held before
// until the new content is written in full and flushed, and then holds that.
#pragma once

#include <functional>
#include <string>

#include "tools/archive/writer.h"

// Writes the content through the output it is given; returns "" or why it
// could not.
using FileFiller = std::function<std::string(const ArchiveOutput& output)>;

// Writes what `fill` gives into a temporary file of its own beside `path`
// (created exclusively, under a unique name), flushes it and renames it over
// `path`. When fill or a write fails, or SIGINT, SIGTERM or SIGHUP arrives
// meanwhile, the temporary file is removed and `path` is left as it was.
// Two calls on one path, from any processes, leave one whole file: the one
// renamed last. Returns "", fill's own problem, or "cannot write PATH: " and
// the system's reason.
std::string replaceFileWhole(const std::string& path, const FileFiller& fill);
