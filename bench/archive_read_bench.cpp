// Loads every game asset through the archive reader's file-operation table,
// as the platform's loaders do, once out of data.dat and once out of the
// plain data folder, and prints how long each takes and their ratio. The
// archive should be no slower than the plain folder.
//
//   archive_read_bench [ROUNDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/filetable.h"
#include "archive/resolve.h"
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

// The picture loader opens a picture once to see that it exists; every
// loader then sizes the file with a seek to the end, and reads it in one
// block.
size_t loadLikeTheLoaders(const FileAccessTable& table, const std::u16string& path, std::vector<uint8_t>& bytes) {
    if (isPicture(path)) {
        FileHandle probe = table.open(path.c_str(), 0, 1, 0);
        if (probe == 0) return 0;
        table.close(probe);
    }
    FileHandle file = table.open(path.c_str(), 0, 1, 0);
    table.seek(file, 0, 2);
    int32_t size = table.tell(file);
    table.seek(file, 0, 0);
    bytes.resize(size_t(size));
    size_t read = size > 0 && table.read(bytes.data(), bytes.size(), 1, file) == 1 ? bytes.size() : 0;
    table.close(file);
    return read;
}

// The best of `rounds` passes over every file, in seconds, and the bytes of
// one pass.
double timeLoads(const char* folder, const std::vector<std::u16string>& files, int rounds, size_t* bytesRead) {
    if (chdir(folder) != 0) {
        std::fprintf(stderr, "archive_read_bench: cannot enter %s\n", folder);
        std::exit(1);
    }
    const FileAccessTable& table = installedFileAccessTable();
    std::vector<uint8_t> bytes;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        size_t total = 0;
        Clock::time_point start = Clock::now();
        for (const std::u16string& file : files) total += loadLikeTheLoaders(table, file, bytes);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        *bytesRead = total;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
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
    // Both passes once before timing, so the system's file cache holds both.
    size_t archiveBytes = 0, plainBytes = 0;
    timeLoads(ARCHIVE_ROOT, files, 1, &archiveBytes);
    timeLoads(PLAIN_ROOT, files, 1, &plainBytes);
    double archive = timeLoads(ARCHIVE_ROOT, files, rounds, &archiveBytes);
    double plain = timeLoads(PLAIN_ROOT, files, rounds, &plainBytes);
    if (archiveBytes != plainBytes) {
        std::fprintf(stderr, "archive_read_bench: %zu bytes from data.dat, %zu from data\\\n", archiveBytes,
                     plainBytes);
        return 1;
    }
    std::printf("%zu files, %zu bytes, best of %d rounds\n", files.size(), archiveBytes, rounds);
    std::printf("data.dat  %8.3f ms\n", archive * 1e3);
    std::printf("data\\     %8.3f ms\n", plain * 1e3);
    std::printf("ratio     %8.3f (data.dat / data\\; at most 1 is the target)\n", archive / plain);
    stopArchiveFileSystem();
    return 0;
}
