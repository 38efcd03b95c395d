// Loads every game asset through the archive reader's file-operation table
// with the platform's own loaders (a picture is probed, then read whole; a
// sound is read whole), once out of data.dat and once out of the plain data
// folder, and prints how long each takes and their ratio. The archive should
// be no slower than the plain folder.
//
// Both sides run in every round, in turns (which one goes first alternates),
// so that a busy machine slows both alike; the medians of all rounds are
// compared, and the best rounds are shown beside them.
//
//   archive_read_bench [ROUNDS] [both|archive|plain]
//
// One side alone loads only that side, for instruction counts under
// callgrind.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/filetable.h"
#include "archive/resolve.h"
#include "platform/loaders.h"
#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The files under data\ as a search of the archive lists them.
std::vector<std::u16string> gameFiles(const FileAccessTable& table) {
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
    std::vector<double> seconds;
    size_t bytes = 0;
};

// One pass over every file from the side's folder, timed.
void loadAll(Side& side, const std::vector<std::u16string>& files) {
    if (chdir(side.folder) != 0) {
        std::fprintf(stderr, "archive_read_bench: cannot enter %s\n", side.folder);
        std::exit(1);
    }
    size_t total = 0;
    Clock::time_point start = Clock::now();
    for (const std::u16string& file : files) {
        // A fresh buffer for every file, as the game's loaders take.
        std::vector<uint8_t> bytes;
        bool read = isPicture(file) ? readPictureFile(file.c_str(), bytes) : readWholeFile(file.c_str(), bytes);
        if (read) total += bytes.size();
    }
    side.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    side.bytes = total;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double best(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* only = argc > 2 ? argv[2] : "both";
    bool archiveSide = std::strcmp(only, "plain") != 0;
    bool plainSide = std::strcmp(only, "archive") != 0;
    setLogEnabled(0);
    startArchiveFileSystem();
    installFileAccessTable(archiveFileAccessTable());
    setArchiveExtension(u"dat");

    if (chdir(ARCHIVE_ROOT) != 0) return 1;
    std::vector<std::u16string> files = gameFiles(installedFileAccessTable());
    if (files.empty()) {
        std::fprintf(stderr, "archive_read_bench: no data.dat in %s\n", ARCHIVE_ROOT);
        return 1;
    }
    Side archive{"data.dat", ARCHIVE_ROOT, {}};
    Side plain{"data\\", PLAIN_ROOT, {}};
    std::vector<Side*> sides;
    if (archiveSide) sides.push_back(&archive);
    if (plainSide) sides.push_back(&plain);

    // Every side once before timing, so the system's file cache holds both.
    for (Side* side : sides) loadAll(*side, files);
    for (Side* side : sides) side->seconds.clear();
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            for (size_t i = 0; i < sides.size(); ++i) loadAll(*sides[i], files);
        } else {
            for (size_t i = sides.size(); i-- > 0;) loadAll(*sides[i], files);
        }
    }
    if (archiveSide && plainSide && archive.bytes != plain.bytes) {
        std::fprintf(stderr, "archive_read_bench: %zu bytes from data.dat, %zu from data\\\n", archive.bytes,
                     plain.bytes);
        return 1;
    }
    std::printf("%zu files, %zu bytes, %d rounds\n", files.size(), sides.front()->bytes, rounds);
    std::printf("          median      best\n");
    for (Side* side : sides) {
        std::printf("%-9s %6.3f ms  %6.3f ms\n", side->name, median(side->seconds) * 1e3, best(side->seconds) * 1e3);
    }
    if (archiveSide && plainSide) {
        std::printf("ratio     %6.3f     %6.3f    (data.dat / data\\; at most 1 is the target)\n",
                    median(archive.seconds) / median(plain.seconds), best(archive.seconds) / best(plain.seconds));
    }
    stopArchiveFileSystem();
    return 0;
}
