// The archive writer's packing against zlib's deflate at level 6 (what
// gzip -6 does) and LZ4, in one run, on a mixed corpus chosen from the
// machine's own files; then the archive tool's peak memory on 1 GiB of input.
//
//   pack_bench [ROUNDS] [--no-memory]
//
// Each round times every packer once, in an order that turns from round to
// round, so that load from other work on the machine falls on all of them;
// the figures are medians over the rounds, with the lowest and highest.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "tools/archive/writer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct CorpusFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

struct Part {
    const char* name;
    std::vector<CorpusFile> files;
    uint64_t bytes = 0;
};

// Files larger than this are passed over, so that no single file decides a
// part's figures.
constexpr uintmax_t largestCorpusFile = uintmax_t{8} << 20;
constexpr uint64_t mib = uint64_t{1} << 20;

bool hasExtension(const fs::path& path, std::initializer_list<const char*> extensions) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; });
}

// The regular files under `root` that `wanted` takes, in sorted path order,
// up to `cap` bytes.
Part choose(const char* name, const char* root, uint64_t cap, const std::function<bool(const fs::path&)>& wanted) {
    std::vector<fs::path> paths;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
        uintmax_t size = it->file_size(error);
        if (error || size == 0 || size > largestCorpusFile || !wanted(it->path())) continue;
        paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    Part part{name, {}, 0};
    for (const fs::path& path : paths) {
        if (part.bytes >= cap) break;
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!in.bad() && !bytes.empty()) {
            part.bytes += bytes.size();
            part.files.push_back({path.string(), std::move(bytes)});
        }
    }
    return part;
}

struct Result {
    double seconds = 0;
    uint64_t bytes = 0;
};

using Packer = std::function<Result(const std::vector<const CorpusFile*>&)>;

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

Result timed(const std::function<uint64_t()>& work) {
    auto start = std::chrono::steady_clock::now();
    uint64_t bytes = work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bytes};
}

Result packArchive(const std::vector<const CorpusFile*>& files) {
    ArchiveSource root;
    root.isDirectory = true;
    uint64_t total = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        ArchiveSource file;
        char name[24];
        std::snprintf(name, sizeof name, "f%06zu", i);
        file.name = name;
        file.content = files[i]->bytes;
        total += file.content.size();
        root.children.push_back(std::move(file));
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

Result packZlib(const std::vector<const CorpusFile*>& files) {
    static std::vector<uint8_t> out;
    return timed([&] {
        uint64_t total = 0;
        for (const CorpusFile* file : files) {
            uLongf length = compressBound(uLong(file->bytes.size()));
            if (out.size() < length) out.resize(length);
            if (compress2(out.data(), &length, file->bytes.data(), uLong(file->bytes.size()), 6) != Z_OK) std::exit(1);
            total += length;
        }
        return total;
    });
}

Result packLz4(const std::vector<const CorpusFile*>& files) {
    static std::vector<char> out;
    return timed([&] {
        uint64_t total = 0;
        for (const CorpusFile* file : files) {
            int bound = LZ4_compressBound(int(file->bytes.size()));
            if (out.size() < size_t(bound)) out.resize(size_t(bound));
            int length = LZ4_compress_default(reinterpret_cast<const char*>(file->bytes.data()), out.data(),
                                              int(file->bytes.size()), bound);
            if (length <= 0) std::exit(1);
            total += uint64_t(length);
        }
        return total;
    });
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

// "median (lowest-highest)", each number in `format`.
std::string spread(const std::vector<double>& values, const char* format) {
    auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::string pattern = std::string(format) + " (" + format + "-" + format + ")";
    char text[96];
    std::snprintf(text, sizeof text, pattern.c_str(), median(values), *low, *high);
    return text;
}

// Ours against zlib and LZ4 over interleaved rounds: speeds in MB/s, sizes,
// and our speed and size as ratios to zlib's.
void compare(const char* title, const std::vector<const CorpusFile*>& files, int rounds,
             double speedTarget, double sizeTarget) {
    uint64_t input = 0;
    for (const CorpusFile* file : files) input += file->bytes.size();
    const char* names[] = {"archive", "zlib -6", "lz4"};
    Packer packers[] = {packArchive, packZlib, packLz4};
    std::vector<double> speed[3], speedRatio, sizeRatio;
    uint64_t size[3] = {};
    for (int round = 0; round < rounds; ++round) {
        Result results[3];
        for (int k = 0; k < 3; ++k) {
            int which = (round + k) % 3;
            results[which] = packers[which](files);
        }
        for (int which = 0; which < 3; ++which) {
            speed[which].push_back(double(input) / 1e6 / results[which].seconds);
            size[which] = results[which].bytes;
        }
        speedRatio.push_back(results[1].seconds / results[0].seconds);
        sizeRatio.push_back(double(results[0].bytes) / double(results[1].bytes));
    }
    std::printf("\n%s: %zu files, %.1f MB\n", title, files.size(), double(input) / 1e6);
    for (int which = 0; which < 3; ++which) {
        std::printf("  %-8s %s MB/s  %10.1f MB (%.3f of input)\n", names[which],
                    spread(speed[which], "%.1f").c_str(), double(size[which]) / 1e6,
                    double(size[which]) / double(input));
    }
    if (speedTarget > 0) {
        double s = median(speedRatio);
        std::printf("  speed archive/zlib: %s  target >= %.0f: %s\n", spread(speedRatio, "%.2f").c_str(),
                    speedTarget, s >= speedTarget ? "met" : "NOT MET");
    }
    if (sizeTarget > 0) {
        double s = median(sizeRatio);
        std::printf("  size archive/zlib:  %s  target <= %.2f: %s\n", spread(sizeRatio, "%.3f").c_str(),
                    sizeTarget, s <= sizeTarget ? "met" : "NOT MET");
    }
}

// The archive tool packing 1 GiB of files (the corpus again and again, and
// incompressible files among them) from a temporary folder: its peak
// resident memory and its time.
void measureToolMemory(const std::vector<const CorpusFile*>& files) {
    std::string pattern = (fs::temp_directory_path() / "pack-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    fs::path folder = pattern;
    const uint64_t wanted = uint64_t{1} << 30;
    uint64_t written = 0;
    size_t count = 0;
    std::vector<uint8_t> noise = randomBytes(64 * mib, 11);
    for (int copy = 0; written < wanted; ++copy) {
        fs::path subfolder = folder / "in" / ("copy" + std::to_string(copy));
        fs::create_directories(subfolder);
        std::ofstream(subfolder / "noise.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size()));
        written += noise.size();
        ++count;
        for (size_t i = 0; i < files.size() && written < wanted; ++i) {
            char name[24];
            std::snprintf(name, sizeof name, "f%06zu", i);
            std::ofstream(subfolder / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(files[i]->bytes.data()), std::streamsize(files[i]->bytes.size()));
            written += files[i]->bytes.size();
            ++count;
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
    fs::remove_all(folder, error);
    bool whole = status == 0;
    double peak = double(peakKiB) / 1024.0;
    std::printf("\narchive-tool pack of %.0f MiB in %zu files: %s, %.1f s (%.0f MB/s), archive %.1f MB\n",
                double(written) / double(mib), count,
                whole ? "ok" : "FAILED", seconds, double(written) / 1e6 / seconds, double(archiveSize) / 1e6);
    std::printf("  peak resident memory: %.0f MiB  target < 300: %s\n", peak,
                whole && peak < 300 ? "met" : "NOT MET");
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
    // Text first (documentation, some of it already gzipped as Debian ships
    // it), then pictures, then libraries until the corpus passes 100 MB.
    std::vector<Part> parts;
    parts.push_back(choose("text", "/usr/share/doc", 40 * mib, [](const fs::path&) { return true; }));
    parts.push_back(choose("pictures", "/usr/share", 20 * mib, [](const fs::path& p) {
        return hasExtension(p, {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".svg", ".xpm", ".ico"});
    }));
    uint64_t sofar = parts[0].bytes + parts[1].bytes;
    parts.push_back(choose("binaries", "/usr/lib/x86_64-linux-gnu", std::max<uint64_t>(105 * mib - sofar, 40 * mib),
                           [](const fs::path&) { return true; }));
    std::vector<const CorpusFile*> all;
    for (const Part& part : parts) {
        for (const CorpusFile& file : part.files) all.push_back(&file);
    }
    compare("mixed corpus", all, rounds, 1, 1.2);
    for (const Part& part : parts) {
        std::vector<const CorpusFile*> some;
        for (const CorpusFile& file : part.files) some.push_back(&file);
        compare(part.name, some, std::max(1, rounds / 2), 0, 0);
    }

    CorpusFile noise{"noise", randomBytes(32 * mib, 5)};
    compare("incompressible (32 MiB of random bytes)", {&noise}, rounds, 10, 0);
    std::printf("\n");
    printLoadAverage("after");
    if (memory) measureToolMemory(all);
    return 0;
}
