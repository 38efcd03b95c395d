// archive-tool: packs a folder into an archive for the game, lists an
// archive, and prints one file of it, read back through the reader's
// file-operation table.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "tools/archive/replace_file.h"
#include "tools/archive/writer.h"

namespace fs = std::filesystem;

namespace {

int usage() {
    std::fputs(
        "usage: archive-tool pack FOLDER ARCHIVE [--version N] [--codepage N] [--second-key]\n"
        "       archive-tool list ARCHIVE\n"
        "       archive-tool cat ARCHIVE PATH\n",
        stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "archive-tool: %s\n", message.c_str());
    return 1;
}

// Seconds and nanoseconds since 1970 as a FILETIME (100 ns since 1601).
uint64_t fileTime(int64_t seconds, uint32_t nanoseconds) {
    return uint64_t(seconds + 11644473600) * 10000000 + nanoseconds / 100;
}

// UTF-8 in strictly: a name that is not UTF-8 cannot be written in any code
// page.
bool strictUtf8ToWide(const std::string& utf8, std::u16string* wide) {
    *wide = utf8ToWide(utf8);
    std::string back;
    return wideToUtf8(wide->c_str(), back) && back == utf8;
}

// A path through the file layer holds at most archiveNameLength - 1 UTF-16
// units in full, and the least of that an archive can take for itself is
// the drive: the drive is the first archive the resolution tries (Z:.dat,
// which this platform opens as /.dat), and the paths inside it follow "Z:\".
// The rest, the path inside the archive, is then converted into the
// in-archive path's buffer in the archive's code page. No path opens a file
// whose path inside the archive is longer than either limit.
constexpr size_t drivePrefixLength = 3;
constexpr size_t longestPathUnits = size_t(archiveNameLength) - 1 - drivePrefixLength;
constexpr size_t longestPathBytes = size_t(inArchivePathSize) - 1;

// An entry's path inside the archive, its folders' names joined by
// backslashes: its length in UTF-16 units and in bytes of the code page.
struct PathLength {
    size_t units = 0;
    size_t bytes = 0;
};

// "" when a path reaches the entry of this name (wide, and in the code page)
// in the folder whose path is `folder`, and `path` is the entry's; else why
// not.
std::string checkPathLength(const PathLength& folder, const std::u16string& wide, const std::string& name,
                            uint32_t codePage, PathLength* path) {
    const size_t separator = folder.units == 0 ? 0 : 1;
    *path = {folder.units + separator + wide.size(), folder.bytes + separator + name.size()};
    if (path->units > longestPathUnits) {
        return "path of " + std::to_string(path->units) +
               " UTF-16 units, longer than any path through the file layer reaches (" +
               std::to_string(longestPathUnits) + ")";
    }
    if (path->bytes > longestPathBytes) {
        return "path of " + std::to_string(path->bytes) + " bytes in code page " + std::to_string(codePage) +
               ", longer than any path through the file layer reaches (" + std::to_string(longestPathBytes) + ")";
    }
    return "";
}

std::string readFolder(const fs::path& folder, uint32_t codePage, const PathLength& inArchive, ArchiveSource* node) {
    std::vector<fs::directory_entry> items;
    std::error_code error;
    for (const fs::directory_entry& item : fs::directory_iterator(folder, error)) items.push_back(item);
    if (error) return "cannot read folder " + folder.string();
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const fs::directory_entry& item : items) {
        bool isDirectory = item.is_directory(error);
        if (!isDirectory && !item.is_regular_file(error)) continue;
        ArchiveSource child;
        child.isDirectory = isDirectory;
        std::string utf8 = item.path().filename().string();
        std::u16string wide;
        if (!strictUtf8ToWide(utf8, &wide) || !toCodePage(wide, codePage, &child.name)) {
            return "name cannot be written in code page " + std::to_string(codePage) + ": " +
                   item.path().string();
        }
        PathLength path;
        std::string tooLong = checkPathLength(inArchive, wide, child.name, codePage, &path);
        if (!tooLong.empty()) return tooLong + ": " + item.path().string();
        struct statx times{};
        if (statx(AT_FDCWD, item.path().c_str(), 0, STATX_BTIME | STATX_ATIME | STATX_MTIME | STATX_CTIME,
                  &times) != 0) {
            return "cannot read the times of " + item.path().string();
        }
        // Linux keeps a birth time only on some file systems; the change
        // time stands in for it elsewhere.
        const struct statx_timestamp& born = (times.stx_mask & STATX_BTIME) ? times.stx_btime : times.stx_ctime;
        child.creationTime = fileTime(born.tv_sec, born.tv_nsec);
        child.lastAccessTime = fileTime(times.stx_atime.tv_sec, times.stx_atime.tv_nsec);
        child.lastWriteTime = fileTime(times.stx_mtime.tv_sec, times.stx_mtime.tv_nsec);
        // A file's content is read only as the archive is written.
        if (isDirectory) {
            std::string problem = readFolder(item.path(), codePage, path, &child);
            if (!problem.empty()) return problem;
        } else {
            child.path = item.path().string();
        }
        node->children.push_back(std::move(child));
    }
    return "";
}

// The archive takes its name only when whole, so that a failed pack leaves
// an older archive as it was. What goes wrong in the tree is told with the
// input folder's name before it.
int writeArchiveFile(const ArchiveSource& root, const ArchiveOptions& options, const std::string& input,
                     const std::string& path) {
    std::string problem = replaceFileWhole(path, [&](const ArchiveOutput& output) {
        std::string inTree = streamArchive(root, options, output);
        return inTree.empty() ? inTree : input + ": " + inTree;
    });
    return problem.empty() ? 0 : fail(problem);
}

int pack(int argc, char** argv) {
    if (argc < 4) return usage();
    ArchiveOptions options;
    for (int i = 4; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--second-key") {
            options.secondKey = true;
        } else if ((option == "--version" || option == "--codepage") && i + 1 < argc) {
            char* end = nullptr;
            unsigned long value = std::strtoul(argv[++i], &end, 10);
            if (*end != 0) return usage();
            if (option == "--version") {
                if (value > newestArchiveVersion) return fail("versions are 0 to 5");
                options.version = uint16_t(value);
            } else {
                options.codePage = uint32_t(value);
            }
        } else {
            return usage();
        }
    }
    // Below version 4 the header names no code page, and the reader takes
    // the names as Shift-JIS.
    if (options.version < 4 && options.codePage != 932) {
        return fail("versions 0 to 3 hold names in code page 932 only");
    }
    if (options.version >= 4 && !isServedCodePage(options.codePage)) {
        return fail("the reader cannot serve names in code page " + std::to_string(options.codePage));
    }
    ArchiveSource root;
    root.isDirectory = true;
    std::string problem = readFolder(argv[2], options.codePage, {}, &root);
    if (!problem.empty()) return fail(problem);
    return writeArchiveFile(root, options, argv[2], argv[3]);
}

// The archive is read through the reader's file-operation table, as the
// game reads data.dat: the archive serves the folder named after it, and
// the rest of its name is the archive extension.
struct ArchivedFolder {
    std::u16string folder;  // the archive's path without its extension
    const FileAccessTable* table;
};

// Why the archive does not serve the folder named after it, or empty when
// it does. Besides the reader's refusal of the archive itself, a shallower
// archive of one of its folders, or the plain folder beside it, may be what
// the file table would read instead.
std::string openArchivedFolder(const char* archivePath, ArchivedFolder* archived) {
    std::u16string wide = utf8ToWide(archivePath);
    size_t point = wide.find_last_of(u'.');
    size_t separator = wide.find_last_of(u"/\\");
    if (point == std::u16string::npos || point + 1 == wide.size() ||
        (separator != std::u16string::npos && point < separator)) {
        return "its name has no extension";
    }
    std::u16string extension = wide.substr(point + 1);
    archived->folder = wide.substr(0, point);
    setArchiveExtension(extension.c_str());
    installFileAccessTable(archiveFileAccessTable());
    archived->table = &installedFileAccessTable();

    int32_t slot = -1;
    bool itself = false;
    if (resolveArchivePath((archived->folder + u"\\*").c_str(), &slot, nullptr) == 0) {
        char16_t full[archiveNameLength];
        makeFullUpperPath(archived->folder.c_str(), full);
        itself = std::u16string(full) + u"." + extension == archiveFileSystem.cache[slot]->archiveName;
        releaseArchive(slot);
    }
    if (itself) return "";
    // The resolution has written the reader's line on an unserved code page
    // already; the check would write it twice.
    setLogEnabled(0);
    ArchiveRefusal refusal = checkArchiveFile(wide.c_str());
    setLogEnabled(1);
    if (refusal != ArchiveRefusal::None) return describeArchiveRefusal(refusal);
    return slot == -1 ? "the file layer does not reach it by its full path"
                      : "an archive of a folder above it serves its folder";
}

// The stored form of one listed file, looked up in the archive that the
// table's search came from: the search reports name, size and kind only.
bool storedEntry(const std::u16string& path, ArchiveFileEntry* entry) {
    int32_t slot = -1;
    char inArchive[inArchivePathSize];
    if (resolveArchivePath(path.c_str(), &slot, inArchive) != 0) return false;
    ArchiveReader* reader = cachedArchiveReader(slot);
    const uint8_t* stored = findFileEntry(reader, inArchive);
    if (stored != nullptr) *entry = loadFileEntry(reader, stored);
    releaseArchive(slot);
    return stored != nullptr;
}

// Lists one folder of the archive and, depth first, the folders in it.
void listFolder(const ArchivedFolder& archived, const std::u16string& folder, const std::string& prefix) {
    FoundFileInfo found;
    intptr_t search = archived.table->findFirst((folder + u"\\*").c_str(), &found);
    if (search == -1) return;
    do {
        std::u16string name = found.fileName;
        if (name == u"." || name == u"..") continue;
        std::string utf8;
        if (!wideToUtf8(name.c_str(), utf8)) utf8 = "?";
        std::u16string path = folder + u"\\" + name;
        if (found.isDirectory) {
            std::printf("%10s  %10s  %10s  %s/\n", "-", "-", "dir", (prefix + utf8).c_str());
            listFolder(archived, path, prefix + utf8 + "/");
            continue;
        }
        ArchiveFileEntry entry{};
        bool known = storedEntry(path, &entry);
        std::string packed = !known ? "?" : isPackedEntry(entry) ? std::to_string(entry.packedSize) : "-";
        char attributes[16];
        std::snprintf(attributes, sizeof attributes, known ? "0x%08x" : "?", unsigned(entry.attributes));
        std::printf("%10lld  %10s  %10s  %s\n", static_cast<long long>(found.fileSize), packed.c_str(),
                    attributes, (prefix + utf8).c_str());
    } while (archived.table->findNext(search, &found) == 0);
    archived.table->findClose(search);
}

int list(int argc, char** argv) {
    if (argc != 3) return usage();
    ArchivedFolder archived;
    std::string problem = openArchivedFolder(argv[2], &archived);
    if (!problem.empty()) return fail(std::string("not a readable archive: ") + argv[2] + ": " + problem);
    std::printf("%10s  %10s  %10s  %s\n", "size", "packed", "attributes", "name");
    listFolder(archived, archived.folder, "");
    return 0;
}

int cat(int argc, char** argv) {
    if (argc != 4) return usage();
    ArchivedFolder archived;
    std::string problem = openArchivedFolder(argv[2], &archived);
    if (!problem.empty()) return fail(std::string("not a readable archive: ") + argv[2] + ": " + problem);
    const FileAccessTable& table = *archived.table;
    FileHandle file = table.open((archived.folder + u"\\" + utf8ToWide(argv[3])).c_str(), 0, 1, 0);
    if (file == 0) return fail(std::string("no such file in the archive, or damaged: ") + argv[3]);
    table.seek(file, 0, 2);
    std::vector<uint8_t> bytes(size_t(table.tell(file)));
    table.seek(file, 0, 0);
    bool whole = bytes.empty() || table.read(bytes.data(), bytes.size(), 1, file) == 1;
    table.close(file);
    if (!whole) return fail(std::string("cannot read from the archive: ") + argv[3]);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "pack") return pack(argc, argv);
    if (command == "list") return list(argc, argv);
    if (command == "cat") return cat(argc, argv);
    return usage();
}
