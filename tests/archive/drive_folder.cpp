/*
 * Runs each test inside a fresh temporary folder made the current directory, with the archive
 * module reset on both sides. resetArchiveModule releases whatever a test left behind in a fixed
 * order: open handles first, then cached archives, then the remembered lookup and extension, and
 * stopping the module comes last. SetUp resets before changing directory, and TearDown changes
 * back before resetting. The remaining helpers write plain or packed files, spell the folder as
 * the reader does, and read a whole file through the file table.
 */
#include "tests/archive/drive_folder.h"

#include <chrono>
#include <fstream>

#include "archive/internal.h"

namespace fs = std::filesystem;

void resetArchiveModule() {
    ArchiveFileSystem& module = archiveFileSystem;
    for (int index = 0; index < maxOpenFiles; ++index) {
        // Closing through the tag plus the slot index releases each slot the same way a test's own
        // close would.
        if (module.openFiles[index] != nullptr) fsClose(fileHandleTag + FileHandle(index));
    }
    for (CachedArchive* entry : module.cache) {
        // Zeroing every count first lets the sweep below treat each cached archive as unused, even
        // one a test left referenced.
        if (entry != nullptr) entry->referenceCount = 0;
    }
    sweepArchiveCache();
    module.lastPrefixLength = 0;
    module.lastArchiveIndex = 0;
    module.lastArchiveName[0] = 0;
    setArchiveExtension(nullptr);
    // Guarded because an open starts the module itself, so a test may or may not have started it.
    if (module.started != 0) stopArchiveFileSystem();
}

void DriveFolderTest::SetUp() {
    resetArchiveModule();
    previous = fs::current_path();
    // From here on, relative paths in tests resolve inside the temporary folder.
    fs::current_path(folder.path);
}

void DriveFolderTest::TearDown() {
    fs::current_path(previous);
    resetArchiveModule();
}

void DriveFolderTest::writePlain(const std::string& relative, const std::string& contents) {
    folder.file(relative, bytesOf(contents));
}

void DriveFolderTest::writeArchiveFile(const std::string& relative, const ArchiveSource& root,
                                       const ArchiveOptions& options) {
    folder.file(relative, writeArchive(root, options));
}

std::u16string DriveFolderTest::upperFolder() const {
    std::u16string result = u"Z:";
    for (char c : folder.path.string()) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // Each byte is widened as unsigned, so a byte above 0x7F becomes U+0080 to U+00FF rather
        // than a negative value; only ASCII letters are upper-cased, so /tmp/archive-test-ab12
        // becomes Z:\TMP\ARCHIVE-TEST-AB12.
        result += char16_t(uint8_t(c));
    }
    return result;
}

CachedArchive* DriveFolderTest::cachedArchive(const std::u16string& name) {
    for (CachedArchive* entry : archiveFileSystem.cache) {
        // The match is exact and case-sensitive, so the name must be spelled as the cache stores
        // it.
        if (entry != nullptr && name == entry->archiveName) return entry;
    }
    return nullptr;
}

void ageFile(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1)); }

// ASCII text only.
std::u16string widen(const std::string& text) {
    std::u16string wide;
    for (char c : text) wide += char16_t(uint8_t(c));
    return wide;
}

ArchiveSource textFile(const std::string& name, const std::string& content) {
    return fileSource(name, bytesOf(content));
}

std::string readThroughTable(const std::u16string& path) {
    FileHandle file = fsOpen(path.c_str(), 0, 1, 0);
    if (file == 0) return "<none>";
    // Origin 2 seeks to the end, so the tell gives the size; origin 0 then rewinds.
    fsSeek(file, 0, 2);
    std::string content(size_t(fsTell(file)), '\0');
    fsSeek(file, 0, 0);
    // An empty file skips the read, since a zero-size read answers 0 blocks and would otherwise be
    // taken as short.
    if (!content.empty() && fsRead(content.data(), content.size(), 1, file) != 1) content = "<short>";
    fsClose(file);
    return content;
}
