#include "platform/loaders.h"

#include "platform/platform.h"

#include <new>

namespace {

// No picture or sound of a game this size comes near it; a larger size is a
// damaged or hostile source, refused before anything is allocated.
constexpr int32_t maxLoadedFileSize = 256 * 1024 * 1024;

bool hasFileSlots(const FileAccessTable& table) {
    return table.open != nullptr && table.close != nullptr && table.tell != nullptr &&
           table.seek != nullptr && table.read != nullptr;
}

// The kit keeps a handle in a 32-bit int and widens it again with its sign:
// whatever the table hands out must survive that round trip.
FileHandle asKitHandle(FileHandle handle) {
    return FileHandle(intptr_t(int32_t(uint32_t(handle))));
}

FileHandle openForKit(const FileAccessTable& table, const char16_t* path) {
    FileHandle raw = table.open(path, 0, 1, 0);
    if (raw == 0) return 0;
    FileHandle handle = asKitHandle(raw);
    if (handle == 0) table.close(raw);
    return handle;
}

// Reads the open file whole and closes it, whatever happens.
bool readAndClose(const FileAccessTable& table, FileHandle handle, std::vector<uint8_t>& bytes) {
    bool ok = false;
    int32_t size = -1;
    if (table.seek(handle, 0, 2) == 0) size = table.tell(handle);
    if (size > 0 && size <= maxLoadedFileSize && table.seek(handle, 0, 0) == 0) {
        try {
            bytes.assign(size_t(size), 0);
            ok = table.read(bytes.data(), uint64_t(size), 1, handle) == 1;
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    table.close(handle);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace

bool readPictureFile(const char16_t* path, std::vector<uint8_t>& bytes, bool* found) {
    bytes.clear();
    if (found) *found = false;
    const FileAccessTable& table = installedFileAccessTable();
    if (!hasFileSlots(table)) return false;
    FileHandle probe = openForKit(table, path);
    if (probe == 0) {
        char16_t message[1100];
        wsprintfW(message, u"画像ファイル %s がありません", path != nullptr ? path : u"");
        writeErrorLog(message);
        return false;
    }
    table.close(probe);
    if (found) *found = true;
    FileHandle handle = openForKit(table, path);
    return handle != 0 && readAndClose(table, handle, bytes);
}

bool readWholeFile(const char16_t* path, std::vector<uint8_t>& bytes, bool* found) {
    bytes.clear();
    if (found) *found = false;
    const FileAccessTable& table = installedFileAccessTable();
    if (!hasFileSlots(table)) return false;
    FileHandle handle = openForKit(table, path);
    if (found) *found = handle != 0;
    return handle != 0 && readAndClose(table, handle, bytes);
}
