// Plain files: read-only, whole blocks at a time, with the end flag of an
// archived file: set by a read that finds nothing left, kept (every read
// answering 0) until a seek succeeds, never set by a seek.
#include "platform/platform.h"

#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

namespace {

struct OpenPlainFile {
    int descriptor;
    bool atEnd;
};

OpenPlainFile* asOpen(PlainFile file) { return static_cast<OpenPlainFile*>(file); }

}  // namespace

PlainFile openPlainFile(const char16_t* path, int, int, int) {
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
    OpenPlainFile* file = new (std::nothrow) OpenPlainFile{descriptor, false};
    if (file == nullptr) close(descriptor);
    return file;
}

int closePlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    close(asOpen(file)->descriptor);
    delete asOpen(file);
    return 0;
}

int seekPlainFile(PlainFile file, int32_t offset, int origin) {
    if (file == nullptr) return -1;
    int whence = SEEK_SET;
    if (origin == 1) {
        whence = SEEK_CUR;
    } else if (origin == 2) {
        whence = SEEK_END;
    } else if (origin != 0) {
        offset = 0;
    }
    if (lseek(asOpen(file)->descriptor, off_t(offset), whence) < 0) return -1;
    asOpen(file)->atEnd = false;
    return 0;
}

int32_t tellPlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    off_t position = lseek(asOpen(file)->descriptor, 0, SEEK_CUR);
    // A position past 2 GiB has no 32-bit answer; -1 rather than a wrapped one.
    if (position < 0 || position > INT32_MAX) return -1;
    return int32_t(position);
}

size_t readPlainFile(void* buffer, size_t blockSize, size_t blockCount, PlainFile file) {
    if (file == nullptr || buffer == nullptr || blockSize == 0 || blockCount == 0) return 0;
    OpenPlainFile* open = asOpen(file);
    if (open->atEnd) return 0;
    struct stat info;
    off_t position = lseek(open->descriptor, 0, SEEK_CUR);
    if (position < 0 || fstat(open->descriptor, &info) != 0) return 0;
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
        ssize_t n = read(open->descriptor, bytes + got, wanted - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    // A file that shrank or failed mid-read leaves whole blocks only, as if
    // the missing bytes had never been there.
    if (got < wanted) {
        blocks = got / blockSize;
        lseek(open->descriptor, position + off_t(blocks * blockSize), SEEK_SET);
    }
    return blocks;
}

int endOfPlainFile(PlainFile file) {
    if (file == nullptr) return -1;
    return asOpen(file)->atEnd ? -1 : 0;
}

int isPlainFileIdle(PlainFile) { return 1; }
