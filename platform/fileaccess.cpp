// The plain file-operation table, the table the loaders read through, and
// the file layer that the platform's start and stop bring up and take down.
// Loaders cut a handle to 32 bits and sign-extend it, so a plain handle is a
// small number (slot index + 1), never a pointer.
#include "platform/backend.h"
#include "platform/platform.h"

namespace {

constexpr int maxPlainHandles = 4096;

PlainFile plainHandles[maxPlainHandles];

PlainFile plainOf(FileHandle handle) {
    if (handle < 1 || handle > FileHandle(maxPlainHandles)) return nullptr;
    return plainHandles[handle - 1];
}

FileHandle plainOpen(const char16_t* path, int32_t cacheFlag, int32_t, int32_t asyncFlag) {
    int slot = 0;
    while (slot < maxPlainHandles && plainHandles[slot] != nullptr) ++slot;
    if (slot == maxPlainHandles) return 0;
    PlainFile file = openPlainFile(path, cacheFlag, 1, asyncFlag);
    if (file == nullptr) return 0;
    plainHandles[slot] = file;
    return FileHandle(slot + 1);
}

int32_t plainClose(FileHandle handle) {
    PlainFile file = plainOf(handle);
    if (file == nullptr) return -1;
    plainHandles[handle - 1] = nullptr;
    closePlainFile(file);
    return 0;
}

int32_t plainTell(FileHandle handle) {
    PlainFile file = plainOf(handle);
    return file != nullptr ? tellPlainFile(file) : -1;
}

int32_t plainSeek(FileHandle handle, int32_t offset, int32_t origin) {
    PlainFile file = plainOf(handle);
    return file != nullptr ? seekPlainFile(file, offset, origin) : -1;
}

uint64_t plainRead(void* buffer, uint64_t blockSize, uint64_t blockCount, FileHandle handle) {
    PlainFile file = plainOf(handle);
    if (file == nullptr) return ~uint64_t(0);
    return readPlainFile(buffer, size_t(blockSize), size_t(blockCount), file);
}

int32_t plainEndOfFile(FileHandle handle) {
    PlainFile file = plainOf(handle);
    return file != nullptr ? endOfPlainFile(file) : -1;
}

int32_t plainPoll(FileHandle handle) {
    PlainFile file = plainOf(handle);
    return file != nullptr ? isPlainFileIdle(file) : -1;
}

int32_t plainChangeDirectory(const char16_t* path) {
    SetCurrentDirectoryW(path);
    return 0;
}

int32_t plainCurrentDirectory(char16_t* buffer) {
    GetCurrentDirectoryW(256, buffer);
    return 0;
}

constexpr FileAccessTable plainTable = {
    plainOpen,         plainClose,           plainTell,          plainSeek,
    plainRead,         plainEndOfFile,       plainPoll,          plainChangeDirectory,
    plainCurrentDirectory, findFirstPlainFile, findNextPlainFile, findClosePlainFile,
};

FileAccessTable installedTable = plainTable;

// The layer that the program composed the platform with; none: the plain
// table serves.
void (*fileLayerStart)() = nullptr;
void (*fileLayerStop)() = nullptr;

}  // namespace

const FileAccessTable& plainFileAccessTable() { return plainTable; }

void installFileAccessTable(const FileAccessTable& table) { installedTable = table; }

const FileAccessTable& installedFileAccessTable() { return installedTable; }

void setFileLayer(void (*start)(), void (*stop)()) {
    fileLayerStart = start;
    fileLayerStop = stop;
}

void startFileLayer() {
    if (fileLayerStart) fileLayerStart();
}

void stopFileLayer() {
    if (fileLayerStop) fileLayerStop();
}
