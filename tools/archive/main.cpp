// archive-tool: packs a folder into an archive for the game, lists an
// archive, and prints one file of it, read back through the reader.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/filedata.h"
#include "archive/format.h"
#include "archive/lookup.h"
#include "platform/platform.h"
#include "platform/utf8.h"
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

std::string readWholeFile(const fs::path& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot read " + path.string();
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.bad() ? "cannot read " + path.string() : "";
}

std::string readFolder(const fs::path& folder, uint32_t codePage, ArchiveSource* node) {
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
        std::string problem = isDirectory ? readFolder(item.path(), codePage, &child)
                                          : readWholeFile(item.path(), &child.content);
        if (!problem.empty()) return problem;
        node->children.push_back(std::move(child));
    }
    return "";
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
    ArchiveSource root;
    root.isDirectory = true;
    std::string problem = readFolder(argv[2], options.codePage, &root);
    if (!problem.empty()) return fail(problem);
    std::vector<uint8_t> archive;
    problem = buildArchive(root, options, &archive);
    if (!problem.empty()) return fail(problem);
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    out.close();
    return out ? 0 : fail(std::string("cannot write ") + argv[3]);
}

uint32_t namesCodePage(const ArchiveReader& reader) {
    return reader.header.codePage != 0 ? reader.header.codePage : currentCodePage();
}

int openForReading(const char* path, ArchiveReader* reader) {
    clearArchiveReader(reader);
    if (openArchiveFile(reader, utf8ToWide(path).c_str(), nullptr) != 0) {
        return fail(std::string("not a readable archive: ") + path);
    }
    return 0;
}

int list(int argc, char** argv) {
    if (argc != 3) return usage();
    ArchiveReader reader;
    if (openForReading(argv[2], &reader) != 0) return 1;
    uint32_t entrySize = fileEntrySize(reader.header.version);
    std::printf("%10s %10s %10s  %s\n", "size", "packed", "attributes", "name");
    // Depth first, each folder's entries in table order; a list of pending
    // folders instead of recursion, whatever the depth.
    std::vector<std::pair<const uint8_t*, std::string>> pending{{reader.directoryTable, ""}};
    while (!pending.empty()) {
        auto [directory, prefix] = pending.back();
        pending.pop_back();
        ArchiveDirectoryRecord record = loadDirectoryRecord(directory);
        std::vector<std::pair<const uint8_t*, std::string>> subfolders;
        for (uint32_t i = 0; i < record.entryCount; ++i) {
            const uint8_t* stored = reader.fileTable + record.firstEntryOffset + size_t{i} * entrySize;
            ArchiveFileEntry entry = loadFileEntry(&reader, stored);
            ArchiveNameRecord name = loadNameRecord(&reader, entry.nameOffset);
            std::u16string wide;
            std::string utf8;
            if (!fromCodePage(reinterpret_cast<const char*>(name.storedName), namesCodePage(reader), &wide) ||
                !wideToUtf8(wide.c_str(), utf8)) {
                utf8 = "?";
            }
            std::string path = prefix + utf8;
            if (entry.attributes & directoryAttribute) {
                std::printf("%10s %10s 0x%08X  %s/\n", "-", "-", entry.attributes, path.c_str());
                subfolders.push_back({reader.directoryTable + entry.dataOffset, path + "/"});
            } else {
                std::string packed = isPackedEntry(entry) ? std::to_string(entry.packedSize) : "-";
                std::printf("%10u %10s 0x%08X  %s\n", entry.size, packed.c_str(), entry.attributes,
                            path.c_str());
            }
        }
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    closeArchive(&reader);
    return 0;
}

int cat(int argc, char** argv) {
    if (argc != 4) return usage();
    ArchiveReader reader;
    if (openForReading(argv[2], &reader) != 0) return 1;
    std::u16string wide;
    std::string path;
    const uint8_t* stored = nullptr;
    if (strictUtf8ToWide(argv[3], &wide) && toCodePage(wide, namesCodePage(reader), &path)) {
        stored = findFileEntry(&reader, path.c_str());
    }
    if (stored == nullptr) {
        closeArchive(&reader);
        return fail(std::string("no such file in the archive: ") + argv[3]);
    }
    std::vector<uint8_t> bytes(loadFileEntry(&reader, stored).size);
    int result = loadArchiveFile(&reader, stored, bytes.data());
    closeArchive(&reader);
    if (result != 0) return fail(std::string("damaged file in the archive: ") + argv[3]);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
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
