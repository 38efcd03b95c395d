// The allocator and the error log. The log is one line per call on standard
// error, on until the program switches it off (the game does at start-up).
#include "platform/platform.h"

#include "platform/utf8.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

bool logEnabled = true;

// Large blocks are kept for the next allocation instead of going back to the
// system: the archive reader takes and frees a whole file's buffers at every
// open of a packed file, and a block that the C library returns to the
// system comes back with every page to be faulted in and cleared again.
// The sanitizers keep their own freed blocks, to catch late uses of them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool keepsBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool keepsBlocks = false;
#else
constexpr bool keepsBlocks = true;
#endif
#else
constexpr bool keepsBlocks = true;
#endif
// Smaller blocks come back from the C library's own free lists.
constexpr size_t smallestKeptBlock = 64 * 1024;
constexpr int maxKeptBlocks = 4;
constexpr size_t maxKeptBytes = 32 * 1024 * 1024;

struct KeptBlock {
    void* block;
    size_t size;
};

std::mutex keptLock;
KeptBlock kept[maxKeptBlocks];
int keptCount = 0;
size_t keptBytes = 0;

void dropKept(int index) {
    keptBytes -= kept[index].size;
    kept[index] = kept[--keptCount];
}

// The smallest kept block that holds size bytes, taken out; null when none.
void* takeKept(size_t size) {
    std::lock_guard<std::mutex> held(keptLock);
    int best = -1;
    for (int i = 0; i < keptCount; ++i) {
        if (kept[i].size >= size && (best == -1 || kept[i].size < kept[best].size)) best = i;
    }
    if (best == -1) return nullptr;
    void* block = kept[best].block;
    dropKept(best);
    return block;
}

// Keeps the block, making room by freeing the smallest kept ones; false
// when it is too large to keep.
bool keep(void* block, size_t size) {
    if (size > maxKeptBytes) return false;
    std::lock_guard<std::mutex> held(keptLock);
    while (keptCount == maxKeptBlocks || keptBytes + size > maxKeptBytes) {
        int smallest = 0;
        for (int i = 1; i < keptCount; ++i) {
            if (kept[i].size < kept[smallest].size) smallest = i;
        }
        std::free(kept[smallest].block);
        dropKept(smallest);
    }
    kept[keptCount++] = {block, size};
    keptBytes += size;
    return true;
}

}  // namespace

int setLogEnabled(int enabled) {
    logEnabled = enabled != 0;
    return 0;
}

void* allocateMemory(size_t size, const char*, int) {
    if (keepsBlocks && size >= smallestKeptBlock) {
        if (void* block = takeKept(size)) return block;
    }
    // malloc(0) may answer null, which would read as "no memory left".
    return std::malloc(size != 0 ? size : 1);
}

void freeMemory(void* block) {
    if (block == nullptr) return;
    if (keepsBlocks) {
        size_t size = malloc_usable_size(block);
        if (size >= smallestKeptBlock && keep(block, size)) return;
    }
    std::free(block);
}

void writeErrorLog(const char16_t* text) {
    if (!logEnabled) return;
    std::string line;
    if (!wideToUtf8(text, line)) {
        std::u16string cleaned = text;
        for (char16_t& c : cleaned) {
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        }
        wideToUtf8(cleaned.c_str(), line);
    }
    // The archive reader's texts end in a line feed of their own; every call
    // still makes exactly one line.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
