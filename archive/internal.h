// Inside the archive reader, for the programs that must see it: the archive
// tool and its writer, the fuzz targets, and the reader's own tests and
// benchmarks. A program that only reads through the reader includes
// archive/archive.h.
#pragma once

#include "archive/archive.h"
#include "archive/filedata.h"
#include "archive/filetable.h"
#include "archive/format.h"
#include "archive/image.h"
#include "archive/lookup.h"
#include "archive/names.h"
#include "archive/resolve.h"
#include "archive/search.h"
#include "archive/state.h"
#include "archive/stream.h"
#include "archive/unpack.h"
