// Unpacking speed and packed size against memcpy, zlib and LZ4 on the same
// content: text, uncompressed pictures and the game's data files as stored.
// Prints the ratios after the runs. Run from anywhere; the game's data is
// found through the source tree.
#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tools/archive/packer.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One kind of content: its plain bytes and what packData, zlib and LZ4 each make of them, all made
// once before any timing.
struct Content {
    std::string name;
    Bytes plain, packed, zlibbed, lz4ed;
};

// The whole file as bytes; a file that cannot be opened gives none.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Source text: the C++ library headers, read in a fixed order, about 8 MB.
Bytes textContent() {
    std::vector<fs::path> files;
    std::error_code error;
    // /usr/include/c++ is tried first, and /usr/include is walked only when the first root yields
    // no regular file.
    for (const char* root : {"/usr/include/c++", "/usr/include"}) {
        for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::end(it);
             it.increment(error)) {
            if (it->is_regular_file(error)) files.push_back(it->path());
        }
        if (!files.empty()) break;
    }
    std::sort(files.begin(), files.end());
    Bytes text;
    for (const fs::path& file : files) {
        // The limit, 8 << 20 = 8388608 bytes, is checked before each file, so the last file read
        // can carry the total past it.
        if (text.size() >= (8u << 20)) break;
        Bytes bytes = readFile(file);
        text.insert(text.end(), bytes.begin(), bytes.end());
    }
    return text;
}

// The game's pictures decoded to 32-bit pixels, as a program holds them.
Bytes pictureContent() {
    Bytes pixels;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "data")) {
        if (entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        // Pictures that fail to load or to convert are left out.
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (loaded == nullptr) continue;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        if (rgba == nullptr) continue;
        for (int y = 0; y < rgba->h; ++y) {
            // Only w * 4 bytes of each row are taken, so any padding that pitch adds past the
            // pixels stays out of the content.
            const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
            pixels.insert(pixels.end(), row, row + rgba->w * 4);
        }
        SDL_FreeSurface(rgba);
    }
    return pixels;
}

// The data files as they are stored: PNG and MP3, already compressed.
Bytes gameDataContent() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "data")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Bytes all;
    for (const fs::path& file : files) {
        Bytes bytes = readFile(file);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    return all;
}

// The zlib size goes in as compressBound's limit and comes back as the bytes compress2 wrote, so
// the second resize trims the buffer to the stream.
Content prepare(const std::string& name, Bytes plain) {
    Content c{name, std::move(plain), {}, {}, {}};
    c.packed = packData(c.plain.data(), c.plain.size());
    uLongf zlibSize = compressBound(uLong(c.plain.size()));
    c.zlibbed.resize(zlibSize);
    compress2(c.zlibbed.data(), &zlibSize, c.plain.data(), uLong(c.plain.size()), Z_DEFAULT_COMPRESSION);
    c.zlibbed.resize(zlibSize);
    c.lz4ed.resize(size_t(LZ4_compressBound(int(c.plain.size()))));
    int lz4Size = LZ4_compress_default(reinterpret_cast<const char*>(c.plain.data()),
                                       reinterpret_cast<char*>(c.lz4ed.data()), int(c.plain.size()),
                                       int(c.lz4ed.size()));
    // LZ4_compress_default returns the number of bytes it wrote into lz4ed.
    c.lz4ed.resize(size_t(lz4Size));
    return c;
}

// Every push_back into this vector comes before any benchmark is registered, so the Content
// pointers handed to RegisterBenchmark stay valid while the benchmarks run.
std::vector<Content> contents;

enum Decoder { Memcpy, Unpack, Zlib, Lz4 };
const char* decoderNames[] = {"memcpy", "unpackData", "zlib uncompress", "LZ4_decompress_safe"};

// Each iteration decodes into the same buffer of the plain size. The bytes counted are the plain
// bytes for every decoder, so speeds compare as output per second.
void decode(benchmark::State& state, const Content* c, Decoder decoder) {
    Bytes out(c->plain.size());
    for (auto _ : state) {
        switch (decoder) {
        case Memcpy: std::memcpy(out.data(), c->plain.data(), out.size()); break;
        case Unpack:
            // unpackData's result is taken as the number of bytes written, and any count other
            // than the plain size marks the run failed.
            if (unpackData(c->packed.data(), c->packed.size(), out.data(), out.size()) != int32_t(out.size())) {
                state.SkipWithError("unpack failed");
            }
            break;
        case Zlib: {
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, c->zlibbed.data(), uLong(c->zlibbed.size()));
            break;
        }
        case Lz4:
            LZ4_decompress_safe(reinterpret_cast<const char*>(c->lz4ed.data()), reinterpret_cast<char*>(out.data()),
                                int(c->lz4ed.size()), int(out.size()));
            break;
        }
        // These keep the compiler from dropping the decode, since its output is otherwise read
        // only after the loop.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Only the last iteration's output is compared with the plain bytes.
    if (out != c->plain) state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c->plain.size()));
}

// Keeps each run's speed so the ratios can be printed after the table:
// the median of the repetitions (--benchmark_repetitions), whose aggregates
// (mean, median, spread) the reporter also sees and which are passed over.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the name given to RegisterBenchmark, such as "text/zlib uncompress"; one speed per
    // repetition.
    std::map<std::string, std::vector<double>> bytesPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            // Aggregate rows, failed runs and runs without a byte count are passed over, though
            // the console still prints them.
            if (run.run_type != Run::RT_Iteration || run.error_occurred || found == run.counters.end()) continue;
            bytesPerSecond[run.run_name.function_name].push_back(found->second);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the benchmark did not run.
    double speed(const std::string& name) {
        // operator[] adds an empty entry for a name never reported, which then gives 0.
        std::vector<double>& values = bytesPerSecond[name];
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        size_t middle = values.size() / 2;
        // Three values give the one at index 1; four give the mean of the values at indices 1 and
        // 2.
        return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    contents.push_back(prepare("text", textContent()));
    contents.push_back(prepare("pictures", pictureContent()));
    contents.push_back(prepare("game data", gameDataContent()));
    for (const Content& c : contents) {
        // Content that came out empty, such as a data folder with no pictures, gets no benchmarks
        // and no row.
        if (c.plain.empty()) continue;
        for (int d = Memcpy; d <= Lz4; ++d) {
            // Each benchmark runs for at least 0.3 seconds.
            benchmark::RegisterBenchmark((c.name + "/" + decoderNames[d]).c_str(), decode, &c, Decoder(d))
                ->MinTime(0.3);
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-10s %10s %9s %9s %9s %9s %9s %11s %10s\n", "content", "bytes", "GB/s",
                "/memcpy", "/zlib", "/LZ4", "size", "size/zlib", "size/LZ4");
    for (const Content& c : contents) {
        if (c.plain.empty()) continue;
        auto speed = [&](Decoder d) { return reporter.speed(c.name + "/" + decoderNames[d]); };
        // Every ratio in the row divides unpackData's speed by another decoder's speed on the same
        // content.
        double unpack = speed(Unpack);
        std::printf("%-10s %10zu %9.2f %9.2f %9.2f %9.2f %8.1f%% %11.3f %10.3f\n", c.name.c_str(),
                    c.plain.size(), unpack / 1e9, unpack / speed(Memcpy), unpack / speed(Zlib),
                    unpack / speed(Lz4), 100.0 * double(c.packed.size()) / double(c.plain.size()),
                    double(c.packed.size()) / double(c.zlibbed.size()),
                    double(c.packed.size()) / double(c.lz4ed.size()));
    }
    benchmark::Shutdown();
    return 0;
}
