// Plain search over one folder, and file dates in local time. A search takes
// its matches when it starts, so later changes to the folder don't disturb it;
// they come sorted by name ("." and ".." first) so every run sees one order.
#include "platform/platform.h"

#include "platform/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Searches open at once; a caller that forgets to close them runs out here
// rather than holding folders open without bound.
constexpr int maxPlainSearches = 256;

struct PlainSearch {
    bool inUse = false;
    std::vector<FoundFileInfo> matches;
    size_t next = 0;
};

PlainSearch searches[maxPlainSearches];

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t asciiUpper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }

// * takes any run of characters (none too), ? exactly one; letters compare
// without regard to ASCII case. "*.*" is every name, as on Windows, where a
// name without a point still matches it.
bool matchesPattern(const std::u16string& name, const std::u16string& pattern) {
    if (pattern == u"*.*") return true;
    size_t n = 0, p = 0;
    size_t starPattern = std::u16string::npos, starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == u'?' || asciiUpper(pattern[p]) == asciiUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starPattern != std::u16string::npos) {
            p = starPattern + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

void toLocalDate(time_t seconds, FileDate* date) {
    static const bool zoneRead = (tzset(), true);
    (void)zoneRead;
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr) {
        *date = FileDate{};
        return;
    }
    *date = FileDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec};
}

bool describe(const std::string& folder, const std::string& name, FoundFileInfo& info) {
    struct stat status;
    std::string full = folder == "/" ? "/" + name : folder + "/" + name;
    if (stat(full.c_str(), &status) != 0) return false;
    info = FoundFileInfo{};
    std::u16string wide = windowsSpelling(name);
    size_t length = std::min(wide.size(), std::size(info.fileName) - 1);
    std::copy_n(wide.begin(), length, info.fileName);
    info.fileName[length] = 0;
    info.isDirectory = S_ISDIR(status.st_mode) ? 1 : 0;
    // A folder's st_size is what its file system keeps for its own listing
    // (4096 on ext4); a search reports it as an archive search does: 0.
    info.fileSize = info.isDirectory ? 0 : int64_t(status.st_size);
    // Linux keeps no creation time that every file system offers; the time
    // of the last status change stands in for it.
    toLocalDate(status.st_ctime, &info.creationDate);
    toLocalDate(status.st_mtime, &info.lastWriteDate);
    return true;
}

PlainSearch* searchOf(intptr_t handle) {
    if (handle < 1 || handle > maxPlainSearches) return nullptr;
    PlainSearch& search = searches[handle - 1];
    return search.inUse ? &search : nullptr;
}

}  // namespace

intptr_t findFirstPlainFile(const char16_t* pattern, FoundFileInfo* found) {
    if (pattern == nullptr || found == nullptr) return -1;
    std::u16string text = pattern;
    size_t split = std::u16string::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (isSeparator(text[i])) split = i;
    }
    std::u16string folderPath, namePattern;
    if (split != std::u16string::npos) {
        folderPath = split == 0 ? u"\\" : text.substr(0, split + 1);
        namePattern = text.substr(split + 1);
    } else if (text.size() >= 2 && text[1] == u':') {
        folderPath = text.substr(0, 2);
        namePattern = text.substr(2);
    } else {
        folderPath = u".";
        namePattern = text;
    }
    std::string folder;
    if (namePattern.empty() || !resolveWindowsPath(folderPath.c_str(), folder)) return -1;

    int slot = 0;
    while (slot < maxPlainSearches && searches[slot].inUse) ++slot;
    if (slot == maxPlainSearches) return -1;

    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return -1;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        std::string name = entry->d_name;
        // The root of a Windows drive has no "." or "..".
        if (folder == "/" && (name == "." || name == "..")) continue;
        if (matchesPattern(windowsSpelling(name), namePattern)) names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        bool aDots = a == "." || a == "..", bDots = b == "." || b == "..";
        return aDots != bDots ? aDots : a < b;
    });

    PlainSearch& search = searches[slot];
    search.matches.clear();
    search.next = 0;
    for (const std::string& name : names) {
        FoundFileInfo info;
        if (describe(folder, name, info)) search.matches.push_back(info);
    }
    if (search.matches.empty()) return -1;
    search.inUse = true;
    *found = search.matches[0];
    search.next = 1;
    return slot + 1;
}

int findNextPlainFile(intptr_t handle, FoundFileInfo* found) {
    PlainSearch* search = searchOf(handle);
    if (search == nullptr || found == nullptr || search->next >= search->matches.size()) return -1;
    *found = search->matches[search->next++];
    return 0;
}

int findClosePlainFile(intptr_t handle) {
    PlainSearch* search = searchOf(handle);
    if (search == nullptr) return -1;
    search->inUse = false;
    search->matches.clear();
    search->matches.shrink_to_fit();
    return 0;
}

int fileTimeToLocalDate(uint64_t fileTime, FileDate* date) {
    // Windows refuses times from 2^63 on; so does this, with the date cleared.
    if (date == nullptr) return -1;
    if (fileTime >= (uint64_t(1) << 63)) {
        *date = FileDate{};
        return -1;
    }
    constexpr int64_t ticksPerSecond = 10000000;
    constexpr int64_t secondsFrom1601To1970 = 11644473600;
    toLocalDate(time_t(int64_t(fileTime / ticksPerSecond) - secondsFrom1601To1970), date);
    return 0;
}
