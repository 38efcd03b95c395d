// Every game asset loaded the way the platform's loaders load it, through a
// file-operation table, three ways in one run: out of data.dat through the
// archive reader, out of the plain data folder through the archive reader's
// plain-file fallback, and out of a zip of the same files through PhysicsFS
// behind a table of its own. Prints each pass's time and the ratios; the
// target is an archive no slower than the plain folder.
//
//   asset_load_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <physfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "archive/filetable.h"
#include "archive/resolve.h"
#include "platform/platform.h"

namespace {

// ---------------------------------------------------------------------------
// A file-operation table over PhysicsFS, enough for the loaders: the handle
// is the PHYSFS_File pointer.

PHYSFS_File* physfsFile(FileHandle handle) { return reinterpret_cast<PHYSFS_File*>(handle); }

FileHandle zipOpen(const char16_t* path, int32_t, int32_t, int32_t) {
    std::string name;
    for (const char16_t* unit = path; *unit != 0; ++unit) name += *unit == u'\\' ? '/' : char(*unit);
    return reinterpret_cast<FileHandle>(PHYSFS_openRead(name.c_str()));
}
int32_t zipClose(FileHandle handle) { return PHYSFS_close(physfsFile(handle)) != 0 ? 0 : -1; }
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

// ---------------------------------------------------------------------------

std::vector<std::u16string> gameFiles;

bool isPicture(const std::u16string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, u".png") == 0;
}

// The picture loader opens a picture once to see that it exists; every
// loader then sizes the file with a seek to the end and reads it in one
// block. The bytes of one pass over every file, or 0 when one fails.
size_t loadEveryAsset(const FileAccessTable& table, std::vector<uint8_t>& bytes) {
    size_t total = 0;
    for (const std::u16string& path : gameFiles) {
        if (isPicture(path)) {
            FileHandle probe = table.open(path.c_str(), 0, 1, 0);
            if (probe == 0) return 0;
            table.close(probe);
        }
        FileHandle file = table.open(path.c_str(), 0, 1, 0);
        if (file == 0) return 0;
        table.seek(file, 0, 2);
        int32_t size = table.tell(file);
        table.seek(file, 0, 0);
        bytes.resize(size_t(size));
        if (size > 0 && table.read(bytes.data(), bytes.size(), 1, file) != 1) return 0;
        table.close(file);
        total += size_t(size);
    }
    return total;
}

void loadAssets(benchmark::State& state, const char* folder, const FileAccessTable* table) {
    if (chdir(folder) != 0) {
        state.SkipWithError("cannot enter the folder");
        return;
    }
    std::vector<uint8_t> bytes;
    size_t total = 0;
    for (auto _ : state) {
        total = loadEveryAsset(*table, bytes);
        if (total == 0) {
            state.SkipWithError("an asset did not load");
            return;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * total));
    state.counters["files"] = double(gameFiles.size());
}

// Keeps each benchmark's median wall and CPU time per pass (over its
// repetitions) for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, std::pair<double, double>> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median && !run.error_occurred) {
                double iterations = double(run.iterations);
                seconds[run.run_name.function_name] = {run.real_accumulated_time / iterations,
                                                       run.cpu_accumulated_time / iterations};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setLogEnabled(0);
    startArchiveFileSystem();
    setArchiveExtension(u"dat");
    static const FileAccessTable archive = archiveFileAccessTable();
    static const FileAccessTable zip = zipTable();

    // The files as a search of data.dat lists them.
    if (chdir(ARCHIVE_ROOT) != 0) return 1;
    FoundFileInfo found;
    intptr_t search = archive.findFirst(u"data\\*", &found);
    if (search != -1) {
        do {
            if (!found.isDirectory) gameFiles.push_back(u"data\\" + std::u16string(found.fileName));
        } while (archive.findNext(search, &found) == 0);
        archive.findClose(search);
    }
    if (gameFiles.empty() || PHYSFS_init(argv[0]) == 0 || PHYSFS_mount(ZIP_PATH, nullptr, 0) == 0) {
        std::fprintf(stderr, "asset_load_bench: needs %s/data.dat and %s\n", ARCHIVE_ROOT, ZIP_PATH);
        return 1;
    }

    // Repetitions, so that a pass slowed by another process on the machine
    // moves the median little.
    benchmark::RegisterBenchmark("assets/data.dat", loadAssets, ARCHIVE_ROOT, &archive)->Repetitions(7);
    benchmark::RegisterBenchmark("assets/data-folder", loadAssets, PLAIN_ROOT, &archive)->Repetitions(7);
    benchmark::RegisterBenchmark("assets/zip-physfs", loadAssets, ARCHIVE_ROOT, &zip)->Repetitions(7);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& s = reporter.seconds;
    if (s.count("assets/data.dat") && s.count("assets/data-folder") && s.count("assets/zip-physfs")) {
        auto [packed, packedCpu] = s.at("assets/data.dat");
        auto [plain, plainCpu] = s.at("assets/data-folder");
        auto [zipped, zippedCpu] = s.at("assets/zip-physfs");
        std::printf("\n%zu files; one pass over all of them (median; wall / CPU):\n", gameFiles.size());
        std::printf("  data.dat    %8.3f / %8.3f ms\n", packed * 1e3, packedCpu * 1e3);
        std::printf("  data folder %8.3f / %8.3f ms\n", plain * 1e3, plainCpu * 1e3);
        std::printf("  zip physfs  %8.3f / %8.3f ms\n", zipped * 1e3, zippedCpu * 1e3);
        std::printf("ratio data.dat / data folder: %.3f wall, %.3f CPU (target: at most 1)\n",
                    packed / plain, packedCpu / plainCpu);
        std::printf("ratio data.dat / zip physfs:  %.3f wall, %.3f CPU\n", packed / zipped,
                    packedCpu / zippedCpu);
    }
    PHYSFS_deinit();
    stopArchiveFileSystem();
    benchmark::Shutdown();
    return 0;
}
