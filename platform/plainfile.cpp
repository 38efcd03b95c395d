// Plain files: read-only, whole blocks at a time, with the end flag of an
// archived file: set by a read that finds nothing left, kept (every read
// answering 0) until a seek succeeds, never set by a seek.
#include "platform/platform.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// One open file description, shared by every handle that opened the same
// file while another handle still held it. Each handle keeps its own
// position and reads at it, so a shared descriptor never moves one
// handle's position under another.
struct SharedDescriptor {
    int descriptor;
    int users;
    dev_t device;
    ino_t inode;
    // Where the path on drive Z: that opened it resolved to, and when; the
    // key under which it is remembered, empty when it is not.
    std::string actual;
    std::chrono::steady_clock::time_point resolved;
    std::u16string rememberedAs;
};

struct OpenPlainFile {
    SharedDescriptor* shared;
    off_t position;
    bool atEnd;
};

OpenPlainFile* asOpen(PlainFile file) { return static_cast<OpenPlainFile*>(file); }
int descriptorOf(PlainFile file) { return asOpen(file)->shared->descriptor; }

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// ---------------------------------------------------------------------------
// Opening a file again while it is open, or asking which file its path
// leads to now. The archive reader holds its archive open and, at every
// file it serves from it, asks whether the archive's full name still leads
// to that file; finding a name on disk walks every folder of the path (a
// stat of each, for the case-blind match). A path on drive Z: whose file is
// still open is instead checked with one stat of the on-disk path it
// resolved to: the same file there (device and inode, held open, so never
// reused) is the file that a walk would open, and its open descriptor is
// shared. A file removed, replaced or renamed, or a folder above it renamed,
// fails that check, and the path is walked afresh. What only a walk notices
// is a folder on the way that gains a name differing from the one taken
// only in case, which the walk could prefer; a path is therefore walked
// again once it was resolved a second ago, and shares the descriptor only
// while the walk still ends at the same file. Seeing such a name at once
// would take a stat of a folder at every open besides the file's own, which
// the open of an archived file cannot afford (docs/performance.md).
// Relative paths are not remembered: after a change of directory they name
// other files.

struct TextHash {
    using is_transparent = void;
    size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
};

constexpr auto resolvedPathLifetime = std::chrono::seconds(1);

std::mutex sharedLock;
// Only descriptors that some handle holds; the last close forgets its own.
std::unordered_map<std::u16string, SharedDescriptor*, TextHash, std::equal_to<>> openByPath;

// Whether the path names the same file from any current directory: on drive
// Z: or rooted, and no UNC or device path.
bool namesOneFile(const char16_t* path) {
    if ((path[0] == u'Z' || path[0] == u'z') && path[1] == u':') return true;
    return isSeparator(path[0]) && !isSeparator(path[1]);
}

void forget(SharedDescriptor* shared) {
    if (shared->rememberedAs.empty()) return;
    auto found = openByPath.find(shared->rememberedAs);
    if (found != openByPath.end() && found->second == shared) openByPath.erase(found);
    shared->rememberedAs.clear();
}

// The open descriptor of a remembered path when the path still leads to its
// file, with that file's status in info; else null, and the path is no
// longer remembered. Called with sharedLock held.
SharedDescriptor* rememberedFile(const char16_t* path, struct stat& info) {
    auto found = openByPath.find(std::u16string_view(path));
    if (found == openByPath.end()) return nullptr;
    SharedDescriptor* shared = found->second;
    auto now = std::chrono::steady_clock::now();
    if (now - shared->resolved >= resolvedPathLifetime) {
        std::string actual;
        if (!resolveWindowsPath(path, actual) || actual != shared->actual) {
            forget(shared);
            return nullptr;
        }
        shared->resolved = now;
    }
    if (stat(shared->actual.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != shared->device ||
        info.st_ino != shared->inode) {
        forget(shared);
        return nullptr;
    }
    return shared;
}

// The open descriptor of a remembered path, with one more user, when its
// file is still the one on disk there.
SharedDescriptor* shareRemembered(const char16_t* path) {
    std::lock_guard<std::mutex> held(sharedLock);
    struct stat info;
    SharedDescriptor* shared = rememberedFile(path, info);
    if (shared != nullptr) ++shared->users;
    return shared;
}

// A descriptor opened by a walk of the path, remembered when the path names
// one file from anywhere; null when the path names no regular file.
SharedDescriptor* openWalked(const char16_t* path) {
    std::string actual;
    if (!resolveWindowsPath(path, actual)) return nullptr;
    // O_NONBLOCK keeps a FIFO or device of that name from stalling the open;
    // only regular files are served, so it never matters for a read.
    int descriptor = open(actual.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return nullptr;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    auto* shared = new (std::nothrow) SharedDescriptor{descriptor, 1, info.st_dev, info.st_ino, {}, {}, {}};
    if (shared == nullptr) {
        close(descriptor);
        return nullptr;
    }
    if (namesOneFile(path)) {
        std::lock_guard<std::mutex> held(sharedLock);
        shared->actual = std::move(actual);
        shared->resolved = std::chrono::steady_clock::now();
        shared->rememberedAs = path;
        auto [at, inserted] = openByPath.try_emplace(shared->rememberedAs, shared);
        if (!inserted) {
            at->second->rememberedAs.clear();
            at->second = shared;
        }
    }
    return shared;
}

void release(SharedDescriptor* shared) {
    {
        std::lock_guard<std::mutex> held(sharedLock);
        if (--shared->users > 0) return;
        forget(shared);
    }
    close(shared->descriptor);
    delete shared;
}

}  // namespace

PlainFile openPlainFile(const char16_t* path, int, int, int) {
    if (path == nullptr) return nullptr;
    SharedDescriptor* shared = namesOneFile(path) ? shareRemembered(path) : nullptr;
    if (shared == nullptr) shared = openWalked(path);
    if (shared == nullptr) return nullptr;
    OpenPlainFile* file = new (std::nothrow) OpenPlainFile{shared, 0, false};
    if (file == nullptr) release(shared);
    return file;
}

int closePlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    release(asOpen(file)->shared);
    delete asOpen(file);
    return 0;
}

int seekPlainFile(PlainFile file, int32_t offset, int origin) {
    if (file == nullptr) return -1;
    OpenPlainFile* open = asOpen(file);
    off_t base = 0;
    if (origin == 1) {
        base = open->position;
    } else if (origin == 2) {
        struct stat info;
        if (fstat(descriptorOf(file), &info) != 0) return -1;
        base = info.st_size;
    } else if (origin != 0) {
        offset = 0;
    }
    // As lseek(2): no position before the start, any after the end.
    if (base + off_t(offset) < 0) return -1;
    open->position = base + off_t(offset);
    open->atEnd = false;
    return 0;
}

int32_t tellPlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    off_t position = asOpen(file)->position;
    // A position past 2 GiB has no 32-bit answer; -1 rather than a wrapped one.
    if (position > INT32_MAX) return -1;
    return int32_t(position);
}

size_t readPlainFile(void* buffer, size_t blockSize, size_t blockCount, PlainFile file) {
    if (file == nullptr || buffer == nullptr || blockSize == 0 || blockCount == 0) return 0;
    OpenPlainFile* open = asOpen(file);
    if (open->atEnd) return 0;
    struct stat info;
    off_t position = open->position;
    if (fstat(descriptorOf(file), &info) != 0) return 0;
    if (position >= info.st_size) {
        open->atEnd = true;
        return 0;
    }
    size_t left = size_t(info.st_size - position);
    size_t blocks = left / blockSize < blockCount ? left / blockSize : blockCount;
    size_t wanted = blocks * blockSize;
    size_t got = 0;
    char* bytes = static_cast<char*>(buffer);
    while (got < wanted) {
        ssize_t n = pread(descriptorOf(file), bytes + got, wanted - got, position + off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // A file that shrank or failed mid-read leaves whole blocks only, as if
    // the missing bytes had never been there.
    if (got < wanted) blocks = got / blockSize;
    open->position = position + off_t(blocks * blockSize);
    return blocks;
}

int endOfPlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    return asOpen(file)->atEnd ? -1 : 0;
}

int isPlainFileIdle(PlainFile) { return 1; }

namespace {

PlainFileIdentity identityOf(const struct stat& info) {
    constexpr int64_t perSecond = 1000000000;
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), int64_t(info.st_size),
            int64_t(info.st_mtim.tv_sec) * perSecond + info.st_mtim.tv_nsec,
            int64_t(info.st_ctim.tv_sec) * perSecond + info.st_ctim.tv_nsec};
}

}  // namespace

bool identifyPlainFile(const char16_t* path, PlainFileIdentity* identity) {
    if (path == nullptr) return false;
    struct stat info;
    if (namesOneFile(path)) {
        std::lock_guard<std::mutex> held(sharedLock);
        if (rememberedFile(path, info) != nullptr) {
            *identity = identityOf(info);
            return true;
        }
    }
    std::string actual;
    if (!resolveWindowsPath(path, actual) || stat(actual.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    *identity = identityOf(info);
    return true;
}

bool identifyOpenPlainFile(PlainFile file, PlainFileIdentity* identity) {
    struct stat info;
    if (file == nullptr || fstat(descriptorOf(file), &info) != 0) return false;
    *identity = identityOf(info);
    return true;
}

PlainFile reopenPlainFile(PlainFile file) {
    if (file == nullptr) return nullptr;
    SharedDescriptor* shared = asOpen(file)->shared;
    {
        std::lock_guard<std::mutex> held(sharedLock);
        ++shared->users;
    }
    OpenPlainFile* again = new (std::nothrow) OpenPlainFile{shared, 0, false};
    if (again == nullptr) release(shared);
    return again;
}
