#include "platform/paths.h"

#include "platform/platform.h"
#include "platform/utf8.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// What windowsSpelling writes for a backslash and a colon inside a name.
constexpr char16_t backslashStandIn = 0xF05C;
constexpr char16_t colonStandIn = 0xF03A;

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void pushComponents(std::vector<std::string>& components, std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // Separators in a row and "." name the folder itself.
        } else if (part == "..") {
            if (!components.empty()) components.pop_back();
        } else {
            components.emplace_back(part);
        }
        start = end + 1;
    }
}

// Folder listings for the case-blind match, kept while the folder stays as
// it was read. Adding, removing or renaming an entry sets the folder's
// modification and change times to the present, and replacing the folder
// changes its inode, so a listing whose folder still shows the same inode
// and times still lists it. A listing is kept only when the modification
// time was already settled when the folder was read: a change within the
// timestamp granularity of the read could leave it as it was. The change
// time, which no program can set back, also catches a later change whose
// modification time was set back by hand.
struct FolderListing {
    std::string folder;
    dev_t device;
    ino_t inode;
    timespec modified;
    timespec changed;
    // (name in lower case, name), sorted: the names that differ only in case
    // stand together, in byte order.
    std::vector<std::pair<std::string, std::string>> names;
    uint64_t lastUse;
};

// Kept listings; beyond this the least recently used one goes.
constexpr size_t maxFolderListings = 64;
// Older than this, a folder's modification time can no longer be met again
// by a change: coarse file-system clocks tick in milliseconds, FAT's in two
// seconds.
constexpr time_t settledSeconds = 3;

std::mutex listingsLock;
std::vector<FolderListing> listings;
uint64_t listingUses = 0;

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool describes(const FolderListing& listing, const struct stat& info) {
    return listing.device == info.st_dev && listing.inode == info.st_ino &&
           sameTime(listing.modified, info.st_mtim) && sameTime(listing.changed, info.st_ctim);
}

// The exact name when the folder holds it, else the first in byte order
// that differs only in ASCII case.
bool matchIn(const FolderListing& listing, std::string_view component, std::string& name) {
    std::string lower = lowerAscii(component);
    auto first = std::lower_bound(listing.names.begin(), listing.names.end(), lower,
                                  [](const auto& entry, const std::string& key) { return entry.first < key; });
    if (first == listing.names.end() || first->first != lower) return false;
    name = first->second;
    for (auto it = first; it != listing.names.end() && it->first == lower; ++it) {
        if (it->second == component) {
            name = it->second;
            break;
        }
    }
    return true;
}

// Answers from a kept listing whose folder is unchanged: 1 found, 0 not
// there, -1 no listing to answer from.
int matchInKeptListing(const std::string& folder, std::string_view component, std::string& name) {
    std::lock_guard<std::mutex> held(listingsLock);
    auto kept = std::find_if(listings.begin(), listings.end(),
                             [&](const FolderListing& listing) { return listing.folder == folder; });
    if (kept == listings.end()) return -1;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0 || !describes(*kept, info)) {
        listings.erase(kept);
        return -1;
    }
    kept->lastUse = ++listingUses;
    return matchIn(*kept, component, name) ? 1 : 0;
}

// Reads the folder, keeps its listing when its times are settled, and
// matches the component in it.
bool matchByReading(const std::string& folder, std::string_view component, std::string& name) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr) return false;
    FolderListing listing{folder, 0, 0, {}, {}, {}, 0};
    struct stat info;
    bool described = fstat(dirfd(directory), &info) == 0;
    while (const dirent* entry = readdir(directory)) {
        listing.names.emplace_back(lowerAscii(entry->d_name), entry->d_name);
    }
    closedir(directory);
    std::sort(listing.names.begin(), listing.names.end());
    bool found = matchIn(listing, component, name);

    if (described && info.st_mtim.tv_sec < now.tv_sec - settledSeconds) {
        listing.device = info.st_dev;
        listing.inode = info.st_ino;
        listing.modified = info.st_mtim;
        listing.changed = info.st_ctim;
        std::lock_guard<std::mutex> held(listingsLock);
        auto old = std::find_if(listings.begin(), listings.end(),
                                [&](const FolderListing& kept) { return kept.folder == folder; });
        if (old == listings.end() && listings.size() == maxFolderListings) {
            old = std::min_element(listings.begin(), listings.end(),
                                   [](const FolderListing& a, const FolderListing& b) { return a.lastUse < b.lastUse; });
        }
        listing.lastUse = ++listingUses;
        if (old == listings.end()) {
            listings.push_back(std::move(listing));
        } else {
            *old = std::move(listing);
        }
    }
    return found;
}

// Appends the component as the folder spells it: the exact name when it
// exists, else the first in byte order that differs only in ASCII case.
bool findInFolder(const std::string& folder, std::string_view component, std::string& actual) {
    std::string name;
    int kept = matchInKeptListing(folder, component, name);
    if (kept == 0) return false;
    if (kept == -1) {
        std::string exact = actual + "/";
        exact += component;
        struct stat info;
        if (lstat(exact.c_str(), &info) == 0) {
            actual = std::move(exact);
            return true;
        }
        if (!matchByReading(folder, component, name)) return false;
    }
    actual += "/";
    actual += name;
    return true;
}

}  // namespace

bool currentPosixDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    directory = buffer.data();
    return true;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

std::u16string windowsSpelling(const std::string& posix) {
    std::u16string wide = utf8ToWide(posix);
    for (char16_t& c : wide) {
        c = c == u'/' ? u'\\' : c == u'\\' ? backslashStandIn : c == u':' ? colonStandIn : c;
    }
    return wide;
}

bool windowsPathToPosix(const char16_t* path, std::string& posix) {
    if (path == nullptr || path[0] == 0) return false;
    // UNC (\\server\share) and device paths (\\?\, \\.\) lead off drive Z:.
    if (isSeparator(path[0]) && isSeparator(path[1])) return false;

    const char16_t* rest = path;
    bool rooted = false;
    if (path[1] == u':') {
        if (path[0] != u'Z' && path[0] != u'z') return false;
        // "Z:name" counts from the drive's root, as the archive reader's own
        // full-path rule counts it, so both agree on which file is meant.
        rooted = true;
        rest = path + 2;
    } else if (isSeparator(path[0])) {
        rooted = true;
    }
    std::u16string posixUnits;
    for (const char16_t* p = rest; *p != 0; ++p) {
        if (*p == u':') return false;
        posixUnits += *p == u'\\' ? u'/' : *p == backslashStandIn ? u'\\' : *p == colonStandIn ? u':' : *p;
    }

    std::string text;
    if (!wideToUtf8(posixUnits.c_str(), text)) return false;

    std::vector<std::string> components;
    if (!rooted) {
        std::string current;
        if (!currentPosixDirectory(current)) return false;
        pushComponents(components, current);
    }
    pushComponents(components, text);

    posix.clear();
    for (const std::string& component : components) {
        posix += '/';
        posix += component;
    }
    if (posix.empty()) posix = "/";
    return true;
}

bool findOnDisk(const std::string& posix, std::string& actual) {
    if (posix.empty() || posix[0] != '/') return false;
    actual = "";
    size_t start = 1;
    while (start < posix.size()) {
        size_t end = posix.find('/', start);
        if (end == std::string::npos) end = posix.size();
        std::string_view component(posix.data() + start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (!findInFolder(actual.empty() ? "/" : actual, component, actual)) return false;
    }
    if (actual.empty()) actual = "/";
    return true;
}

bool resolveWindowsPath(const char16_t* path, std::string& actual) {
    std::string posix;
    return windowsPathToPosix(path, posix) && findOnDisk(posix, actual);
}

namespace {

// The current directory and its name on drive Z:.
bool currentDirectoryNames(std::string& posix, std::u16string& windows) {
    if (!currentPosixDirectory(posix)) return false;
    windows = u"Z:" + windowsSpelling(posix);
    return true;
}

}  // namespace

uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer) {
    std::string current;
    std::u16string wide;
    if (!currentDirectoryNames(current, wide)) return 0;
    if (buffer == nullptr || wide.size() >= length) return uint32_t(wide.size() + 1);
    for (size_t i = 0; i < wide.size(); ++i) buffer[i] = wide[i];
    buffer[wide.size()] = 0;
    return uint32_t(wide.size());
}

bool currentDirectoryHasWindowsName() {
    std::string current, back;
    std::u16string wide;
    return currentDirectoryNames(current, wide) && windowsPathToPosix(wide.c_str(), back) && back == current;
}

int SetCurrentDirectoryW(const char16_t* path) {
    std::string actual;
    if (!resolveWindowsPath(path, actual)) return 0;
    struct stat info;
    if (stat(actual.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    return chdir(actual.c_str()) == 0 ? 1 : 0;
}
