// Every game asset loaded with the platform's own loaders (a picture is
// probed, then read whole; a sound is read whole) through the installed
// file-operation table, three ways in one run: out of data.dat through the
// archive reader, out of a plain data folder through the reader's plain-file
// fallback, and out of a zip of the same files through PhysicsFS behind a
// table of its own (when PhysicsFS is installed). The archive should be no
// slower than the plain folder.
//
// data.dat lies in build/run-root and the plain copy of data/ in
// build/plain-root, so both paths are equally deep: the plain side tries an
// archive name for every folder in front of each file, and a deeper folder
// would cost it more for that alone.
//
// Each round loads every file once on every side in turns, the side that
// goes first rotating, so that a busy machine slows all sides alike. The
// figures are the medians of all rounds with the middle half beside them;
// the ratio is the median of the rounds' own ratios.
//
//   asset_load_bench [ROUNDS] [all|data.dat|folder|zip]
//
// One side alone loads only that side, for callgrind
// (--toggle-collect='*loadAll*') or strace -c.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "bench/rounds.h"
#include "platform/loaders.h"
#include "platform/platform.h"

#ifdef ZIP_PATH
#include <physfs.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

#ifdef ZIP_PATH
// A file-operation table over PhysicsFS, enough for the loaders. The
// loaders cut handles to 32 bits, so a handle is an index into zipFiles
// plus 1, never a pointer.
std::vector<PHYSFS_File*> zipFiles;

PHYSFS_File* physfsFile(FileHandle handle) { return zipFiles[size_t(uint32_t(handle)) - 1]; }

FileHandle zipOpen(const char16_t* path, int32_t, int32_t, int32_t) {
    std::string name;
    for (const char16_t* unit = path; *unit != 0; ++unit) name += *unit == u'\\' ? '/' : char(*unit);
    PHYSFS_File* file = PHYSFS_openRead(name.c_str());
    if (file == nullptr) return 0;
    auto free = std::find(zipFiles.begin(), zipFiles.end(), nullptr);
    if (free == zipFiles.end()) free = zipFiles.insert(free, nullptr);
    *free = file;
    return FileHandle(free - zipFiles.begin()) + 1;
}
int32_t zipClose(FileHandle handle) {
    int32_t result = PHYSFS_close(physfsFile(handle)) != 0 ? 0 : -1;
    zipFiles[size_t(uint32_t(handle)) - 1] = nullptr;
    return result;
}
int32_t zipTell(FileHandle handle) { return int32_t(PHYSFS_tell(physfsFile(handle))); }
int32_t zipSeek(FileHandle handle, int32_t offset, int32_t origin) {
    PHYSFS_sint64 base = origin == 1 ? PHYSFS_tell(physfsFile(handle))
                         : origin == 2 ? PHYSFS_fileLength(physfsFile(handle))
                                       : 0;
    return PHYSFS_seek(physfsFile(handle), PHYSFS_uint64(base + offset)) != 0 ? 0 : -1;
}
uint64_t zipRead(void* buffer, uint64_t blockSize, uint64_t blockCount, FileHandle handle) {
    PHYSFS_sint64 read = PHYSFS_readBytes(physfsFile(handle), buffer, blockSize * blockCount);
    return read < 0 || blockSize == 0 ? 0 : uint64_t(read) / blockSize;
}
int32_t zipEndOfFile(FileHandle handle) { return PHYSFS_eof(physfsFile(handle)) != 0 ? -1 : 0; }
int32_t zipPoll(FileHandle) { return 1; }

FileAccessTable zipTable() {
    FileAccessTable table = archiveFileAccessTable();
    table.open = zipOpen;
    table.close = zipClose;
    table.tell = zipTell;
    table.seek = zipSeek;
    table.read = zipRead;
    table.endOfFile = zipEndOfFile;
    table.poll = zipPoll;
    return table;
}
#endif

// The files under data\ as a search of the archive lists them.
std::vector<std::u16string> gameFiles() {
    const FileAccessTable& table = archiveFileAccessTable();
    std::vector<std::u16string> files;
    FoundFileInfo found;
    intptr_t search = table.findFirst(u"data\\*", &found);
    if (search == -1) return files;
    do {
        if (!found.isDirectory) files.push_back(u"data\\" + std::u16string(found.fileName));
    } while (table.findNext(search, &found) == 0);
    table.findClose(search);
    return files;
}

bool isPicture(const std::u16string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, u".png") == 0;
}

struct Side {
    const char* name;
    const char* folder;
    FileAccessTable table;
    std::vector<double> seconds;
    size_t bytes = 0;
};

// One pass over every file from the side's folder through its table, timed.
void loadAll(Side& side, const std::vector<std::u16string>& files) {
    if (chdir(side.folder) != 0) {
        std::fprintf(stderr, "asset_load_bench: cannot enter %s\n", side.folder);
        std::exit(1);
    }
    installFileAccessTable(side.table);
    size_t total = 0;
    Clock::time_point start = Clock::now();
    for (const std::u16string& file : files) {
        // A fresh buffer for every file, as the game's loaders take.
        std::vector<uint8_t> bytes;
        bool read = isPicture(file) ? readPictureFile(file.c_str(), bytes) : readWholeFile(file.c_str(), bytes);
        if (!read) {
            std::fprintf(stderr, "asset_load_bench: %s: a file did not load\n", side.name);
            std::exit(1);
        }
        total += bytes.size();
    }
    side.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    side.bytes = total;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    const char* only = argc > 2 ? argv[2] : "all";
    setLogEnabled(0);
    startArchiveFileSystem();
    setArchiveExtension(u"dat");

    if (chdir(ARCHIVE_ROOT) != 0) return 1;
    std::vector<std::u16string> files = gameFiles();
    if (files.empty()) {
        std::fprintf(stderr, "asset_load_bench: no data.dat in %s\n", ARCHIVE_ROOT);
        return 1;
    }
    std::vector<Side> all;
    all.push_back(Side{"data.dat", ARCHIVE_ROOT, archiveFileAccessTable(), {}});
    all.push_back(Side{"folder", PLAIN_ROOT, archiveFileAccessTable(), {}});
#ifdef ZIP_PATH
    if (PHYSFS_init(argv[0]) == 0 || PHYSFS_mount(ZIP_PATH, nullptr, 0) == 0) {
        std::fprintf(stderr, "asset_load_bench: cannot mount %s\n", ZIP_PATH);
        return 1;
    }
    all.push_back(Side{"zip", ARCHIVE_ROOT, zipTable(), {}});
#endif
    std::vector<Side*> sides = chooseSides(all.data(), all.data() + all.size(), only);
    if (sides.empty()) {
        std::fprintf(stderr, "usage: asset_load_bench [ROUNDS] [all|data.dat|folder|zip]\n");
        return 1;
    }

    // Folders changed in the last seconds (a fresh build writes both roots)
    // have their case-blind listings read afresh at every open; an installed
    // game's are long settled.
    sleep(4);
    printLoadAverage("before");
    runRounds(sides, rounds, [&](Side& side) { loadAll(side, files); });
    printLoadAverage("after ");
    for (Side* side : sides) {
        if (side->bytes != sides.front()->bytes) {
            std::fprintf(stderr, "asset_load_bench: %zu bytes from %s, %zu from %s\n", side->bytes, side->name,
                         sides.front()->bytes, sides.front()->name);
            return 1;
        }
    }

    std::printf("%zu files, %zu bytes, %d rounds; one pass over every file:\n", files.size(), sides.front()->bytes,
                rounds);
    for (Side* side : sides) printRounds(side->name, side->seconds, 1e3, "ms");
    if (sides.size() == all.size()) {
        printRatio("data.dat / folder", all[0].seconds, all[1].seconds, "  (target: at most 1)");
        if (all.size() == 3) printRatio("data.dat / zip", all[0].seconds, all[2].seconds, "");
    }
#ifdef ZIP_PATH
    PHYSFS_deinit();
#endif
    stopArchiveFileSystem();
    return 0;
}
