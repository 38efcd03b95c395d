// The allocator and the error log. The log is one line per call on standard
// error, on until the program switches it off (the game does at start-up).
#include "platform/platform.h"

#include "platform/report.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

bool logEnabled = true;

}  // namespace

int setLogEnabled(int enabled) {
    logEnabled = enabled != 0;
    return 0;
}

void* allocateMemory(size_t size, const char*, int) {
    // malloc(0) may answer null, which would read as "no memory left".
    return std::malloc(size != 0 ? size : 1);
}

void freeMemory(void* block) { std::free(block); }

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
    writeStandardErrorLine(std::move(line));
}
