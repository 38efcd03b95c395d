// The archive writer against gzip -6 on the same tree of files: the archive
// the writer makes of it, reading each file from disk, against zlib at
// level 6 with gzip's wrapper over the tree as one tar stream, reading the
// same files (what `tar cf - | gzip -6` does, in one process, without the
// pipe); then on a file of random bytes; then the archive tool's peak memory
// on 1 GiB of input.
//
//   pack_bench [ROUNDS] [--no-memory]
//
// Each round times both once, the one that goes first alternating, so that
// load from other work on the machine falls on both; a ratio is the median of
// the rounds' own ratios, with the lowest and highest.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "tools/archive/writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uint64_t mib = uint64_t{1} << 20;
// Files larger than this are passed over, so that no single file decides a
// part's figures.
constexpr uintmax_t largestCorpusFile = 8 * mib;

struct CorpusFile {
    std::string path;
    uint64_t size;
};

// One kind of content, a folder of its own in the tree.
struct Part {
    std::string name;
    std::vector<CorpusFile> files;
    uint64_t bytes = 0;
};

bool hasExtension(const fs::path& path, std::initializer_list<const char*> extensions) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
}

uint64_t pathHash(const std::string& path) {
    uint64_t hash = 1469598103934665603u;
    for (unsigned char c : path) hash = (hash ^ c) * 1099511628211u;
    return hash;
}

// Regular files (no links) under the roots that `wanted` takes, `depth`
// folders deep at most, sampled evenly over the whole tree (in the order of
// a hash of their paths) up to `cap` bytes; then in path order, as tar
// would take them.
Part choose(const char* name, std::initializer_list<const char*> roots, int depth, uint64_t cap,
            const std::function<bool(const fs::path&)>& wanted) {
    std::vector<CorpusFile> found;
    for (const char* root : roots) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it.depth() >= depth) it.disable_recursion_pending();
            if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
            uintmax_t size = it->file_size(error);
            if (error || size == 0 || size > largestCorpusFile || !wanted(it->path())) continue;
            found.push_back({it->path().string(), uint64_t(size)});
        }
    }
    std::sort(found.begin(), found.end(), [](const CorpusFile& a, const CorpusFile& b) {
        return pathHash(a.path) < pathHash(b.path);
    });
    Part part{name, {}, 0};
    for (const CorpusFile& file : found) {
        if (part.bytes >= cap) break;
        part.files.push_back(file);
        part.bytes += file.size;
    }
    std::sort(part.files.begin(), part.files.end(),
              [](const CorpusFile& a, const CorpusFile& b) { return a.path < b.path; });
    return part;
}

// Both sides pack the same tree: each part a folder, each file in it named
// by its number.
std::string fileName(size_t index) {
    char name[24];
    std::snprintf(name, sizeof name, "%06zu", index);
    return name;
}

struct Result {
    double seconds = 0;
    uint64_t bytes = 0;
};

Result timed(const std::function<uint64_t()>& work) {
    auto start = std::chrono::steady_clock::now();
    uint64_t bytes = work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes};
}

// The archive of the parts, its files read as the archive tool reads them.
Result packArchive(const std::vector<const Part*>& parts) {
    ArchiveSource root;
    root.isDirectory = true;
    uint64_t total = 0;
    for (const Part* part : parts) {
        ArchiveSource folder;
        folder.name = part->name;
        folder.isDirectory = true;
        for (size_t i = 0; i < part->files.size(); ++i) {
            ArchiveSource file;
            file.name = fileName(i);
            file.path = part->files[i].path;
            folder.children.push_back(std::move(file));
        }
        total += part->bytes;
        root.children.push_back(std::move(folder));
    }
    static std::vector<uint8_t> archive;
    archive.resize(size_t(total + total / 8 + mib));
    uint64_t end = 0;
    ArchiveOutput output = [&](uint64_t offset, const uint8_t* from, size_t count) {
        if (offset + count > archive.size()) return false;
        std::memcpy(archive.data() + offset, from, count);
        end = std::max(end, offset + count);
        return true;
    };
    return timed([&] {
        std::string problem = streamArchive(root, ArchiveOptions{}, output);
        if (!problem.empty()) {
            std::fprintf(stderr, "pack_bench: %s\n", problem.c_str());
            std::exit(1);
        }
        return end;
    });
}

// A ustar header block for a file or folder of the tree.
void tarHeader(uint8_t block[512], const std::string& name, uint64_t size, bool isDirectory) {
    std::memset(block, 0, 512);
    std::snprintf(reinterpret_cast<char*>(block), 100, "%s", name.c_str());
    std::snprintf(reinterpret_cast<char*>(block + 100), 8, "%07o", isDirectory ? 0755u : 0644u);
    std::snprintf(reinterpret_cast<char*>(block + 108), 8, "%07o", 0u);
    std::snprintf(reinterpret_cast<char*>(block + 116), 8, "%07o", 0u);
    std::snprintf(reinterpret_cast<char*>(block + 124), 12, "%011llo", static_cast<unsigned long long>(size));
    std::snprintf(reinterpret_cast<char*>(block + 136), 12, "%011o", 1700000000u);
    block[156] = isDirectory ? '5' : '0';
    std::memcpy(block + 257, "ustar", 6);
    std::memcpy(block + 263, "00", 2);
    std::memset(block + 148, ' ', 8);
    unsigned sum = 0;
    for (int i = 0; i < 512; ++i) sum += block[i];
    std::snprintf(reinterpret_cast<char*>(block + 148), 8, "%06o", sum);
}

// The tree as one tar stream, handed to `take` in pieces, each file read
// from disk as it comes. False when a file cannot be read.
bool tarStream(const std::vector<const Part*>& parts, const std::function<void(const uint8_t*, size_t)>& take) {
    static std::vector<uint8_t> piece(mib);
    uint8_t block[512];
    for (const Part* part : parts) {
        tarHeader(block, part->name + "/", 0, true);
        take(block, 512);
        for (size_t i = 0; i < part->files.size(); ++i) {
            tarHeader(block, part->name + "/" + fileName(i), part->files[i].size, false);
            take(block, 512);
            int file = open(part->files[i].path.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) return false;
            uint64_t done = 0;
            while (done < part->files[i].size) {
                ssize_t n = read(file, piece.data(), piece.size());
                if (n <= 0) break;
                take(piece.data(), size_t(n));
                done += uint64_t(n);
            }
            close(file);
            if (done != part->files[i].size) return false;
            std::memset(block, 0, 512);
            if (done % 512 != 0) take(block, size_t(512 - done % 512));
        }
    }
    std::memset(block, 0, 512);
    take(block, 512);
    take(block, 512);
    return true;
}

// zlib at level 6 with gzip's wrapper over the tar stream.
Result packTarGzip(const std::vector<const Part*>& parts) {
    static std::vector<uint8_t> out(mib);
    return timed([&] {
        z_stream z{};
        if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::exit(1);
        uint64_t total = 0;
        auto run = [&](const uint8_t* from, size_t count, int flush) {
            z.next_in = const_cast<uint8_t*>(from);
            z.avail_in = uInt(count);
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
                total += out.size() - z.avail_out;
            } while (z.avail_out == 0);
        };
        if (!tarStream(parts, [&](const uint8_t* from, size_t count) { run(from, count, Z_NO_FLUSH); })) {
            std::fprintf(stderr, "pack_bench: a corpus file cannot be read\n");
            std::exit(1);
        }
        run(nullptr, 0, Z_FINISH);
        deflateEnd(&z);
        return total;
    });
}

// "median (lowest-highest)", each number in `format`.
std::string spread(const std::vector<double>& values, const char* format) {
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::string pattern = std::string(format) + " (" + format + "-" + format + ")";
    char text[96];
    std::snprintf(text, sizeof text, pattern.c_str(), quantile(values, 0.5), *low, *high);
    return text;
}

// Bytes this process has read from files so far.
uint64_t bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// The archive against gzip -6 over interleaved rounds: speeds in MB of
// input per second, sizes, and the archive's speed and size as ratios to
// gzip's. With `reads`, how many times the archive side read its input.
void compare(const std::string& title, const std::vector<const Part*>& parts, int rounds, double speedTarget,
             double sizeTarget, bool reads = false) {
    uint64_t input = 0;
    size_t files = 0;
    for (const Part* part : parts) {
        input += part->bytes;
        files += part->files.size();
    }
    // One untimed pass each, so that the system's cache holds the files.
    uint64_t before = bytesRead();
    packArchive(parts);
    double timesRead = double(bytesRead() - before) / double(input);
    packTarGzip(parts);
    std::vector<double> speed[2], speedRatio, sizeRatio;
    uint64_t size[2] = {};
    for (int round = 0; round < rounds; ++round) {
        Result results[2];
        for (int k = 0; k < 2; ++k) {
            int which = (round + k) % 2;
            results[which] = which == 0 ? packArchive(parts) : packTarGzip(parts);
        }
        for (int which = 0; which < 2; ++which) {
            speed[which].push_back(double(input) / 1e6 / results[which].seconds);
            size[which] = results[which].bytes;
        }
        speedRatio.push_back(results[1].seconds / results[0].seconds);
        sizeRatio.push_back(double(results[0].bytes) / double(results[1].bytes));
    }
    std::printf("\n%s: %zu files, %.1f MB, %d rounds\n", title.c_str(), files, double(input) / 1e6, rounds);
    const char* names[] = {"archive", "gzip -6"};
    for (int which = 0; which < 2; ++which) {
        std::printf("  %-8s %s MB/s  %10.2f MB (%.3f of input)\n", names[which], spread(speed[which], "%.1f").c_str(),
                    double(size[which]) / 1e6, double(size[which]) / double(input));
    }
    if (reads) std::printf("  the archive side read %.2f times its input\n", timesRead);
    double s = quantile(speedRatio, 0.5);
    std::printf("  speed archive/gzip: %s", spread(speedRatio, "%.2f").c_str());
    if (speedTarget > 0) std::printf("  target >= %.1f: %s", speedTarget, s >= speedTarget ? "met" : "NOT MET");
    double z = quantile(sizeRatio, 0.5);
    std::printf("\n  size archive/gzip:  %.3f", z);
    if (sizeTarget > 0) std::printf("  target <= %.2f: %s", sizeTarget, z <= sizeTarget ? "met" : "NOT MET");
    std::printf("\n");
}

// The gzip program at -6 over the same tar, once, as a check on zlib's size.
void gzipProgram(const std::vector<const Part*>& parts, const fs::path& folder) {
    fs::path tar = folder / "corpus.tar";
    {
        std::ofstream out(tar, std::ios::binary);
        tarStream(parts, [&](const uint8_t* from, size_t count) {
            out.write(reinterpret_cast<const char*>(from), std::streamsize(count));
        });
    }
    std::string command = "gzip -6 -c '" + tar.string() + "' | wc -c";
    auto start = std::chrono::steady_clock::now();
    unsigned long long size = 0;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%llu", &size) != 1) size = 0;
        pclose(pipe);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (size != 0) {
        std::printf("  the gzip program at -6 on the same tar (%.1f MB, in the cache): %.2f MB, %.1f MB/s\n",
                    double(fs::file_size(tar)) / 1e6, double(size) / 1e6, double(fs::file_size(tar)) / 1e6 / seconds);
    }
    fs::remove(tar);
}

// Bytes that no packer can shrink; `count` is a multiple of 8.
std::vector<uint8_t> randomBytes(size_t count, uint64_t seed) {
    std::vector<uint8_t> bytes(count);
    std::mt19937_64 random(seed);
    for (size_t i = 0; i < count; i += 8) {
        uint64_t value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    return bytes;
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The archive tool packing 1 GiB of files (the corpus again and again, and
// incompressible files among them) from the temporary folder: its peak
// resident memory and its time.
void measureToolMemory(const std::vector<const Part*>& parts, const fs::path& folder) {
    const uint64_t wanted = uint64_t{1} << 30;
    uint64_t written = 0;
    size_t count = 0;
    std::vector<uint8_t> noise = randomBytes(64 * mib, 11);
    for (int copy = 0; written < wanted; ++copy) {
        fs::path subfolder = folder / "in" / ("copy" + std::to_string(copy));
        fs::create_directories(subfolder);
        writeFile(subfolder / "noise.bin", noise);
        written += noise.size();
        ++count;
        for (const Part* part : parts) {
            for (size_t i = 0; i < part->files.size() && written < wanted; ++i) {
                std::error_code error;
                fs::copy_file(part->files[i].path, subfolder / (part->name + fileName(i)), error);
                written += part->files[i].size;
                ++count;
            }
        }
    }
    std::string input = (folder / "in").string(), output = (folder / "out.dat").string();
    // The tool's peak is taken by a fresh copy of this program, which runs
    // it and waits for it: a child started straight from this process would
    // report this process's own peak, which is larger, as its own.
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    std::string command = std::string("'") + self + "' --run-tool '" + input + "' '" + output + "'";
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        if (std::fscanf(pipe, "%d %ld %lf", &status, &peakKiB, &seconds) != 3) status = -1;
        pclose(pipe);
    }
    std::error_code error;
    uintmax_t archiveSize = fs::file_size(output, error);
    fs::remove_all(folder / "in", error);
    fs::remove(output, error);
    bool whole = status == 0;
    double peak = double(peakKiB) / 1024.0;
    std::printf("\narchive-tool pack of %.0f MiB in %zu files: %s, %.1f s (%.0f MB/s), archive %.1f MB\n",
                double(written) / double(mib), count, whole ? "ok" : "FAILED", seconds,
                double(written) / 1e6 / seconds, double(archiveSize) / 1e6);
    std::printf("  peak resident memory: %.0f MiB  target < 300: %s\n", peak, whole && peak < 300 ? "met" : "NOT MET");
}

// Runs the archive tool on `input` and prints its exit status, its peak
// resident memory in KiB and its time in seconds.
int runTool(const char* input, const char* output) {
    char* arguments[] = {const_cast<char*>(ARCHIVE_TOOL), const_cast<char*>("pack"), const_cast<char*>(input),
                         const_cast<char*>(output), nullptr};
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = -1;
    struct rusage usage{};
    if (posix_spawn(&child, ARCHIVE_TOOL, nullptr, nullptr, arguments, environ) != 0) return 1;
    wait4(child, &status, 0, &usage);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %ld %f\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, long(usage.ru_maxrss), seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--run-tool") == 0) return runTool(argv[2], argv[3]);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int rounds = 5;
    bool memory = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-memory") == 0) {
            memory = false;
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    printLoadAverage("before");
    // Four kinds of content in like amounts: source text, documentation as
    // written (not what Debian ships gzipped), shared libraries, and
    // pictures (the game's and the system's PNGs, compressed already).
    auto any = [](const fs::path&) { return true; };
    auto png = [](const fs::path& p) { return hasExtension(p, {".png"}); };
    std::vector<Part> parts;
    parts.push_back(choose("headers", {"/usr/include"}, 64, 20 * mib, any));
    parts.push_back(choose("documentation", {"/usr/share/doc"}, 64, 20 * mib, [](const fs::path& p) {
        return !hasExtension(p, {".gz", ".bz2", ".xz", ".zst", ".zip", ".png", ".jpg", ".gif", ".pdf"});
    }));
    parts.push_back(choose("libraries", {"/usr/lib/x86_64-linux-gnu"}, 0, 20 * mib, [](const fs::path& p) {
        return p.filename().string().find(".so") != std::string::npos;
    }));
    parts.push_back(choose("pictures", {SOURCE_DIR "/data", "/usr/share"}, 64, 20 * mib, png));
    std::vector<const Part*> all;
    for (const Part& part : parts) all.push_back(&part);

    std::string pattern = (fs::temp_directory_path() / "pack-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 1;
    fs::path folder = pattern;

    compare("mixed corpus", all, rounds, 1, 1.2);
    gzipProgram(all, folder);
    for (const Part& part : parts) compare(part.name, {&part}, std::max(1, rounds / 2), 0, 0);

    writeFile(folder / "noise.bin", randomBytes(32 * mib, 5));
    Part noise{"noise", {{(folder / "noise.bin").string(), 32 * mib}}, 32 * mib};
    compare("incompressible (32 MiB of random bytes)", {&noise}, rounds, 10, 0, true);
    fs::remove(folder / "noise.bin");
    std::printf("\n");
    printLoadAverage("after");
    if (memory) measureToolMemory(all, folder);
    std::error_code error;
    fs::remove_all(folder, error);
    return 0;
}
