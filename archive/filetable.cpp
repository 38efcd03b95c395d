#include "archive/filetable.h"

#include "archive/search.h"

namespace {

OpenFileSlot* slotOf(FileHandle handle) {
    FileHandle index = handle & fileIndexMask;
    if (index >= FileHandle(maxOpenFiles)) return nullptr;
    return archiveFileSystem.openFiles[index];
}

// Opens the file into a fresh slot; false when it can't be opened, with the
// archive's reference given back.
bool openInto(OpenFileSlot* slot, const char16_t* path, int32_t cacheFlag, int32_t asyncFlag) {
    char inArchivePath[inArchivePathSize];
    int resolved = resolveArchivePath(path, &slot->cacheIndex, inArchivePath);
    if (resolved == pathTooLong) return false;
    if (resolved == noArchive) {
        slot->isArchive = 0;
        slot->plainFile = openPlainFile(path, cacheFlag, 1, asyncFlag);
        return slot->plainFile != nullptr;
    }
    // A file missing from its folder's archive is missing, even when the
    // folder beside the archive holds it.
    slot->isArchive = 1;
    ArchiveReader* reader = cachedArchiveReader(slot->cacheIndex);
    if (openArchiveStream(&slot->stream, reader, inArchivePath, asyncFlag) != 0) {
        releaseArchive(slot->cacheIndex);
        return false;
    }
    return true;
}

constexpr FileAccessTable archiveTable = {
    fsOpen,         fsClose,           fsTell,         fsSeek,
    fsRead,         fsEndOfFile,       fsPoll,         fsChangeDirectory,
    fsCurrentDirectory, fsFindFirst,   fsFindNext,     fsFindClose,
};

}  // namespace

FileHandle fsOpen(const char16_t* path, int32_t cacheFlag, int32_t, int32_t asyncFlag) {
    ArchiveFileSystem& fs = archiveFileSystem;
    // The lock lives from the start on, so the start comes before it.
    if (fs.started == 0) startArchiveFileSystem();
    std::unique_lock<std::mutex> held(fs.lock);
    if (fs.openFileCount == maxOpenFiles) {
        held.unlock();
        writeErrorLog(tooManyOpenFilesText);
        return 0;
    }
    int32_t index = 0;
    while (fs.openFiles[index] != nullptr) ++index;
    auto* slot = static_cast<OpenFileSlot*>(allocateMemory(sizeof(OpenFileSlot), __FILE__, __LINE__));
    if (slot == nullptr) {
        held.unlock();
        writeErrorLog(noMemoryForFileText);
        return 0;
    }
    *slot = OpenFileSlot{};
    fs.openFiles[index] = slot;
    if (!openInto(slot, path, cacheFlag, asyncFlag)) {
        freeMemory(slot);
        fs.openFiles[index] = nullptr;
        return 0;
    }
    ++fs.openFileCount;
    return fileHandleTag + FileHandle(index);
}

int32_t fsClose(FileHandle handle) {
    ArchiveFileSystem& fs = archiveFileSystem;
    std::lock_guard<std::mutex> held(fs.lock);
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    if (slot->isArchive == 0) {
        closePlainFile(slot->plainFile);
    } else {
        // The stream goes first: a retired archive closes with its last
        // holder, and the stream reads the archive's key until it is closed.
        // A current archive stays cached at count 0; only a sweep closes it.
        closeArchiveStream(&slot->stream);
        releaseArchive(slot->cacheIndex);
    }
    freeMemory(slot);
    fs.openFiles[handle & fileIndexMask] = nullptr;
    --fs.openFileCount;
    return 0;
}

int32_t fsTell(FileHandle handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    return slot->isArchive ? tellArchiveStream(&slot->stream) : tellPlainFile(slot->plainFile);
}

int32_t fsSeek(FileHandle handle, int32_t offset, int32_t origin) {
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    return slot->isArchive ? seekArchiveStream(&slot->stream, offset, origin)
                           : seekPlainFile(slot->plainFile, offset, origin);
}

uint64_t fsRead(void* buffer, uint64_t blockSize, uint64_t blockCount, FileHandle handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return ~uint64_t{0};
    if (slot->isArchive == 0) {
        return readPlainFile(buffer, size_t(blockSize), size_t(blockCount), slot->plainFile);
    }
    if (blockSize == 0) return 0;
    // A product beyond 64 bits asks for more than any file holds; saturating
    // keeps it from wrapping into a small count.
    uint64_t count = blockCount > ~uint64_t{0} / blockSize ? ~uint64_t{0} : blockSize * blockCount;
    return readArchiveStream(&slot->stream, buffer, count) / blockSize;
}

int32_t fsEndOfFile(FileHandle handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    return slot->isArchive ? endOfArchiveStream(&slot->stream) : endOfPlainFile(slot->plainFile);
}

int32_t fsPoll(FileHandle handle) {
    OpenFileSlot* slot = slotOf(handle);
    if (slot == nullptr) return -1;
    return slot->isArchive ? pollArchiveStream(&slot->stream) : isPlainFileIdle(slot->plainFile);
}

const FileAccessTable& archiveFileAccessTable() { return archiveTable; }

namespace {

// The current directory when the platform started, restored when it stops.
char16_t startDirectory[256];

// Archives are found by full paths that begin with the current directory's
// Windows name. When that name does not lead back to the folder, no archive
// under it is found and files come from the plain folders; when it leaves
// no room for a file name in a full path, no file under it opens at all.
// Either is said on standard error as the program's own line, which the
// game's switched-off error log does not silence.
void warnAboutCurrentDirectory() {
    char16_t current[currentDirectoryLength];
    uint32_t length = GetCurrentDirectoryW(currentDirectoryLength, current);
    // A full path is the directory, a backslash and at least one character.
    if (length == 0 || length + 2 >= uint32_t(archiveNameLength)) {
        reportFailure(currentDirectoryTooLongText);
    } else if (!currentDirectoryHasWindowsName()) {
        reportFailure(currentDirectoryUnnamedText);
    }
}

}  // namespace

void installArchiveFileLayer() {
    startArchiveFileSystem();
    installFileAccessTable(archiveFileAccessTable());
    installedFileAccessTable().currentDirectory(startDirectory);
    warnAboutCurrentDirectory();
}

void uninstallArchiveFileLayer() {
    installedFileAccessTable().changeDirectory(startDirectory);
    stopArchiveFileSystem();
}
