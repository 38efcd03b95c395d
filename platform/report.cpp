#include "platform/report.h"

#include <errno.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/utf8.h"

namespace {

// Loads run on the game's thread, but the kit's loaders may run on workers.
std::mutex reportedLock;
std::vector<std::u16string> reportedFiles;

}  // namespace

void writeStandardErrorLine(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void reportFailure(const std::string& text) {
    // The name the program was started by, as other programs on Linux do.
    writeStandardErrorLine(std::string(program_invocation_short_name) + ": " + text);
}

void reportFileFailure(const char* kind, const char16_t* path, const std::string& reason) {
    std::u16string name = path ? path : u"";
    {
        std::lock_guard<std::mutex> held(reportedLock);
        for (const std::u16string& told : reportedFiles) {
            if (told == name) return;
        }
        reportedFiles.push_back(name);
    }
    reportFailure(std::string(kind) + " " + utf8FromWide(name.c_str()) + ": " + reason);
}

void forgetReportedFiles() {
    std::lock_guard<std::mutex> held(reportedLock);
    reportedFiles.clear();
}

void reportFailure(const char16_t* text) { reportFailure(utf8FromWide(text ? text : u"")); }
