// The folder that holds the running program's file, by its Windows name.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/platform.h"

namespace {

// The kernel names the file itself, not the link that it was started
// through.
std::string programFolder() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    std::string file(buffer.data(), size_t(length));
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : file.substr(0, slash);
}

}  // namespace

uint32_t getProgramFolder(uint32_t length, char16_t* buffer) {
    std::string posix = programFolder();
    if (posix.empty()) return 0;
    std::u16string wide = u"Z:" + windowsSpelling(posix);
    // A name that leads elsewhere would have the program look for its data
    // in some other folder.
    std::string back;
    if (!windowsPathToPosix(wide.c_str(), back) || back != posix) return 0;
    if (buffer == nullptr || wide.size() >= length) return uint32_t(wide.size() + 1);
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = 0;
    return uint32_t(wide.size());
}
