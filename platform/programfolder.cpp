// Where the program looks for its data when it starts.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/report.h"
#include "platform/utf8.h"

namespace {

// Whether name, under folder (a POSIX path), is an existing folder (or a
// regular file), found as every path is found: case-blind.
bool exists(const std::string& folder, const std::string& name, bool asFolder) {
    std::string actual;
    struct stat info;
    return findOnDisk(folder + "/" + name, actual) && stat(actual.c_str(), &info) == 0 &&
           (asFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode));
}

// The folder of the running program's file. The kernel names the file
// itself, not the link that it was started through.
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

int findProgramData(const char16_t* folder, const char16_t* archive) {
    std::string folderName, archiveName;
    if (!folder || !archive || !wideToUtf8(folder, folderName) || !wideToUtf8(archive, archiveName)) return -1;
    auto holdsData = [&](const std::string& place) {
        return !place.empty() && (exists(place, folderName, true) || exists(place, archiveName, false));
    };
    std::string current;
    currentPosixDirectory(current);
    if (holdsData(current)) return 0;
    std::string own = programFolder();
    if (holdsData(own) && chdir(own.c_str()) == 0) return 0;
    std::string where = current.empty() ? own : own.empty() || own == current ? current : current + " or " + own;
    reportFailure("no game data: neither " + archiveName + " nor the folder " + folderName + " in " + where);
    return -1;
}
