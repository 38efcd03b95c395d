// The fixed cost of opening a file: the archive reader's open and close of a
// file in an archive that is already cached, against open(2) and close(2) of
// the same file as a plain file. A third side opens plain files through the
// table where no folder has an archive (every candidate archive is tried).
//
// The fixture is made afresh in a folder of its own: files.dat holding 100
// small files, a plain folder files/ with the same 100 files beside it, and a
// folder loose/ with them too but no archive of its name. Every open uses a
// relative path from that folder, the way the game names its files.
//
// Each round times a block of opens on every side in turns, the side that
// goes first rotating, so that a busy machine slows all sides alike; the
// figures are the medians of all rounds, with the middle half beside them.
//
//   file_open_bench [ROUNDS] [all|archive|posix|plain]
//
// One side alone runs only that side, so that `strace -c -f` over it counts
// the system calls of its opens (divide by ROUNDS × opensPerBlock).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "bench/rounds.h"
#include "platform/platform.h"
#include "tools/archive/writer.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int fileCount = 100;
constexpr int opensPerBlock = 2000;

std::string fileName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "f%03d.png", index);
    return name;
}

// Bytes that do not pack, as the game's compressed pictures and sounds, so
// the archive stores them as they are and an open reads nothing yet.
std::vector<uint8_t> fileContent(int index) {
    std::vector<uint8_t> bytes(1000 + index);
    std::mt19937 generator{uint32_t(index)};
    for (uint8_t& byte : bytes) byte = uint8_t(generator());
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
}

// files.dat, files/ and loose/ in the folder, each with the same 100 files.
bool makeFixture(const fs::path& folder) {
    ArchiveSource root;
    root.isDirectory = true;
    fs::create_directories(folder / "files");
    fs::create_directories(folder / "loose");
    for (int i = 0; i < fileCount; ++i) {
        ArchiveSource file;
        file.name = fileName(i);
        file.content = fileContent(i);
        root.children.push_back(file);
        writeFile(folder / "files" / file.name, file.content);
        writeFile(folder / "loose" / file.name, file.content);
    }
    std::vector<uint8_t> archive;
    if (!buildArchive(root, ArchiveOptions{}, &archive).empty()) return false;
    writeFile(folder / "files.dat", archive);
    return true;
}

struct Side {
    const char* name;
    // Opens and closes file `index`; false when the open failed.
    bool (*openClose)(int index);
    std::vector<double> seconds;  // per open, one entry per round
};

std::vector<std::u16string> archivedPaths, loosePaths;
std::vector<std::string> posixPaths;

bool tableOpenClose(const std::u16string& path) {
    FileHandle file = fsOpen(path.c_str(), 0, 1, 0);
    if (file == 0) return false;
    fsClose(file);
    return true;
}

bool archiveOpenClose(int index) { return tableOpenClose(archivedPaths[size_t(index)]); }
bool looseOpenClose(int index) { return tableOpenClose(loosePaths[size_t(index)]); }
bool posixOpenClose(int index) {
    int descriptor = open(posixPaths[size_t(index)].c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

void timeBlock(Side& side) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < opensPerBlock; ++i) {
        if (!side.openClose(i % fileCount)) {
            std::fprintf(stderr, "file_open_bench: %s: open %d failed\n", side.name, i % fileCount);
            std::exit(1);
        }
    }
    side.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / opensPerBlock);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const char* only = argc > 2 ? argv[2] : "all";

    char pattern[] = BENCH_DIR "/file-open-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    fs::path folder = pattern;
    if (!makeFixture(folder) || chdir(pattern) != 0) {
        std::fprintf(stderr, "file_open_bench: cannot make the fixture in %s\n", pattern);
        return 1;
    }
    for (int i = 0; i < fileCount; ++i) {
        std::string name = fileName(i);
        archivedPaths.push_back(u"files\\" + std::u16string(name.begin(), name.end()));
        loosePaths.push_back(u"loose\\" + std::u16string(name.begin(), name.end()));
        posixPaths.push_back("files/" + name);
    }

    // An installed game's folders were written long before it runs; a folder
    // changed within the last seconds has its case-blind listing read afresh
    // at every open, so the fixture settles first.
    sleep(4);
    setLogEnabled(0);
    startArchiveFileSystem();
    setArchiveExtension(u"dat");

    Side all[] = {{"archive", archiveOpenClose, {}}, {"posix", posixOpenClose, {}}, {"plain", looseOpenClose, {}}};
    std::vector<Side*> sides = chooseSides(std::begin(all), std::end(all), only);
    if (sides.empty()) {
        std::fprintf(stderr, "usage: file_open_bench [ROUNDS] [all|archive|posix|plain]\n");
        return 1;
    }

    printLoadAverage("before");
    // The untimed pass caches the archive.
    runRounds(sides, rounds, timeBlock);
    printLoadAverage("after ");
    std::printf("%d rounds of %d opens and closes (%d files); one open and close:\n", rounds, opensPerBlock,
                fileCount);
    for (Side* side : sides) printRounds(side->name, side->seconds, 1e6, "us");
    if (sides.size() == 3) printRatio("archive / posix", all[0].seconds, all[1].seconds, "  (target: at most 2)");

    stopArchiveFileSystem();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
