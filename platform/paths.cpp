#include "platform/paths.h"

#include "platform/platform.h"
#include "platform/utf8.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool currentPosixDirectory(std::string& directory) {
    std::vector<char> buffer(256);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    directory = buffer.data();
    return true;
}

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

}  // namespace

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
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
    for (const char16_t* p = rest; *p != 0; ++p) {
        if (*p == u':') return false;
    }

    std::string text;
    if (!wideToUtf8(rest, text)) return false;
    for (char& c : text) {
        if (c == '\\') c = '/';
    }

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
        std::string component = posix.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;

        std::string exact = actual + "/" + component;
        struct stat info;
        if (lstat(exact.c_str(), &info) == 0) {
            actual = exact;
            continue;
        }
        DIR* folder = opendir(actual.empty() ? "/" : actual.c_str());
        if (folder == nullptr) return false;
        std::string best;
        bool found = false;
        while (const dirent* entry = readdir(folder)) {
            std::string_view name = entry->d_name;
            if (equalIgnoringAsciiCase(name, component) && (!found || name < best)) {
                best = name;
                found = true;
            }
        }
        closedir(folder);
        if (!found) return false;
        actual += "/" + best;
    }
    if (actual.empty()) actual = "/";
    return true;
}

bool resolveWindowsPath(const char16_t* path, std::string& actual) {
    std::string posix;
    return windowsPathToPosix(path, posix) && findOnDisk(posix, actual);
}

uint32_t GetCurrentDirectoryW(uint32_t length, char16_t* buffer) {
    std::string current;
    if (!currentPosixDirectory(current)) return 0;
    std::u16string wide = u"Z:" + utf8ToWide(current);
    for (char16_t& c : wide) {
        if (c == u'/') c = u'\\';
    }
    if (buffer == nullptr || wide.size() >= length) return uint32_t(wide.size() + 1);
    for (size_t i = 0; i < wide.size(); ++i) buffer[i] = wide[i];
    buffer[wide.size()] = 0;
    return uint32_t(wide.size());
}

int SetCurrentDirectoryW(const char16_t* path) {
    std::string actual;
    if (!resolveWindowsPath(path, actual)) return 0;
    struct stat info;
    if (stat(actual.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    return chdir(actual.c_str()) == 0 ? 1 : 0;
}
