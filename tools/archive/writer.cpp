// Layout written: the header, then the table block (name table, file table,
// directory table), then the data area. Directories are laid out from the
// root breadth first, each one's entries together in the file table.
#include "tools/archive/writer.h"

#include <cstring>
#include <utility>

#include "archive/format.h"
#include "archive/lookup.h"
#include "archive/names.h"
#include "archive/resolve.h"
#include "archive/unpack.h"
#include "platform/platform.h"
#include "platform/utf8.h"
#include "tools/archive/packer.h"

namespace {

constexpr uint32_t fileAttribute = 0x20;
constexpr uint64_t largestArchive = uint64_t{INT32_MAX};
// A packed file is unpacked whole when it is opened, which costs more than
// reading the few bytes a nearly incompressible file (an MP3, a PNG) would
// save; such a file is stored as it is. Packing must save at least 1/16.
constexpr size_t worthwhileSavingDivisor = 16;

void putU16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putU64(std::vector<uint8_t>& out, uint64_t value) {
    putU32(out, uint32_t(value));
    putU32(out, uint32_t(value >> 32));
}

struct Directory {
    const ArchiveSource* source;
    uint32_t parentOffset;
    uint32_t entryOffset;
    uint32_t firstEntryOffset;
    std::string shownPath;  // UTF-8, "" for the root, else ending in "/"
};

// A file's stored bytes, placed in the data area, keyed once the layout is
// known.
struct StoredFile {
    uint32_t dataOffset;
    uint32_t count;
    uint32_t size;
};

// The names' code page and lead-byte rule as the reader takes them from the
// header.
struct NameRules {
    uint32_t headerCodePage;
    int32_t charset;
};

std::string keyBytes(const SearchKey& key) {
    return std::string(reinterpret_cast<const char*>(key.searchName), size_t{key.unitCount} * 4);
}

bool sameKey(const SearchKey& a, const SearchKey& b) {
    return a.unitCount == b.unitCount && a.byteSum == b.byteSum && keyBytes(a) == keyBytes(b);
}

// A name's UTF-8 for messages; bytes that are no text in the code page show
// as "?".
std::string shownName(const std::string& name, const NameRules& rules) {
    std::u16string wide;
    std::string utf8;
    if (fromCodePage(name, namesCodePage(rules.headerCodePage), &wide) && wideToUtf8(wide.c_str(), utf8)) {
        return utf8;
    }
    std::string shown;
    for (unsigned char c : name) shown += c >= 0x20 && c < 0x7F ? char(c) : '?';
    return shown;
}

// Whether a path through the file layer finds the entry of this name: the
// name must be text in its code page, hold nothing that a path or a search
// splits at, and give the key that the file layer builds from a path that
// names it (a folder's name followed by a separator) - a byte that the lead-
// byte rule takes for the first of two, but that is a character of its own
// in the code page, would take the letter or separator behind it along. ""
// when it does, else why not.
std::string checkFoundByPath(const ArchiveSource& entry, const NameRules& rules, const SearchKey& key) {
    uint32_t codePage = namesCodePage(rules.headerCodePage);
    std::u16string wide;
    std::string back;
    if (!fromCodePage(entry.name, codePage, &wide) || !toCodePage(wide, codePage, &back) || back != entry.name) {
        return "name is no text in code page " + std::to_string(codePage);
    }
    if (wide.find_first_of(u"\\/:") != std::u16string::npos) {
        return "name holds a separator or a colon";
    }
    if (entry.isDirectory) wide += u'\\';
    if (entry.name.size() + (entry.isDirectory ? 1 : 0) >= size_t(inArchivePathSize)) {
        return "name longer than an in-archive path holds (" + std::to_string(inArchivePathSize - 1) + " bytes)";
    }
    SearchKey fromPath;
    if (!fileLayerSearchKey(rules.headerCodePage, wide.c_str(), &fromPath) || !sameKey(fromPath, key)) {
        return "no path finds this name in code page " + std::to_string(codePage);
    }
    return "";
}

// The name record of a name, or why the reader could not find it.
std::string appendNameRecord(const ArchiveSource& entry, const NameRules& rules, std::vector<uint8_t>& names,
                             SearchKey* key) {
    const std::string& name = entry.name;
    if (name.empty() || name == "." || name == "..") return "unusable name";
    size_t taken = makeSearchKey(rules.charset, name.c_str(), key);
    if (taken != name.size()) return "name holds a separator or a zero byte";
    if (key->unitCount == 0) return "name longer than 1023 bytes";
    std::string problem = checkFoundByPath(entry, rules, *key);
    if (!problem.empty()) return problem;
    size_t width = size_t{key->unitCount} * 4;
    putU16(names, key->unitCount);
    putU16(names, key->byteSum);
    names.insert(names.end(), key->searchName, key->searchName + width);
    names.insert(names.end(), name.begin(), name.end());
    names.insert(names.end(), width - name.size(), 0);
    return "";
}

// A lookup takes the first entry of a kind whose key matches, so two files
// or two folders of one key cannot both be found. A file and a folder may
// share a key in the root only: below it, a path's walk enters the folder
// and never looks for the file. "" when the entries of a folder can be told
// apart, else which two cannot.
struct SeenName {
    std::string key;
    bool isDirectory;
    std::string shown;
};

std::string checkTellsApart(const std::vector<SeenName>& seen, const SeenName& next, bool inRoot) {
    for (const SeenName& earlier : seen) {
        if (earlier.key != next.key) continue;
        if (earlier.isDirectory != next.isDirectory && inRoot) continue;
        const char* what = earlier.isDirectory != next.isDirectory
                               ? "a file and a folder of the same name below the root (the folder hides the file)"
                               : "two entries named alike (case does not count)";
        return std::string(what) + ": " + earlier.shown + " and " + next.shown;
    }
    return "";
}

}  // namespace

std::string buildArchive(const ArchiveSource& root, const ArchiveOptions& options,
                         std::vector<uint8_t>* archive) {
    const uint16_t version = options.version;
    if (version > newestArchiveVersion) return "version above 5";
    const NameRules rules{version >= 4 ? options.codePage : 0u,
                          version >= 4 ? charsetOfCodePage(options.codePage) : 0};
    if (!isServedCodePage(rules.headerCodePage)) {
        return "the reader cannot serve names in code page " + std::to_string(options.codePage);
    }
    const bool pack = options.pack && version >= 2;

    std::vector<Directory> directories{{&root, noParent, noParent, 0, ""}};
    std::vector<uint8_t> names, entries, data;
    std::vector<StoredFile> files;
    for (size_t d = 0; d < directories.size(); ++d) {
        directories[d].firstEntryOffset = uint32_t(entries.size());
        std::vector<SeenName> seen;
        for (const ArchiveSource& child : directories[d].source->children) {
            uint32_t nameOffset = uint32_t(names.size());
            const std::string shown = directories[d].shownPath + shownName(child.name, rules);
            SearchKey key;
            std::string problem = appendNameRecord(child, rules, names, &key);
            if (!problem.empty()) return problem + ": " + shown;
            SeenName named{keyBytes(key), child.isDirectory, shown};
            problem = checkTellsApart(seen, named, d == 0);
            if (!problem.empty()) return problem;
            seen.push_back(std::move(named));
            uint32_t dataOffset = 0, size = 0, packedSize = notPacked;
            if (child.isDirectory) {
                dataOffset = uint32_t(directories.size() * directoryRecordSize);
                directories.push_back({&child, uint32_t(d * directoryRecordSize),
                                       uint32_t(entries.size()), 0, shown + "/"});
            } else {
                if (child.content.size() > largestArchive) return "file too large: " + shown;
                size = uint32_t(child.content.size());
                std::vector<uint8_t> packed;
                if (pack && size > packedHeadSize) packed = packData(child.content.data(), size);
                bool worthPacking =
                    !packed.empty() && packed.size() + size / worthwhileSavingDivisor < size;
                const std::vector<uint8_t>& stored = worthPacking ? packed : child.content;
                if (&stored == &packed) packedSize = uint32_t(packed.size());
                dataOffset = uint32_t(data.size());
                files.push_back({dataOffset, uint32_t(stored.size()), size});
                data.insert(data.end(), stored.begin(), stored.end());
                if (data.size() > largestArchive) return "archive too large";
            }
            putU32(entries, nameOffset);
            putU32(entries, child.isDirectory ? directoryAttribute : fileAttribute);
            putU64(entries, child.creationTime);
            putU64(entries, child.lastAccessTime);
            putU64(entries, child.lastWriteTime);
            putU32(entries, dataOffset);
            putU32(entries, size);
            if (version >= 2) putU32(entries, packedSize);
        }
    }
    std::vector<uint8_t> directoryTable;
    for (const Directory& directory : directories) {
        putU32(directoryTable, directory.entryOffset);
        putU32(directoryTable, directory.parentOffset);
        putU32(directoryTable, uint32_t(directory.source->children.size()));
        putU32(directoryTable, directory.firstEntryOffset);
    }

    const uint32_t headerSize = archiveHeaderSize(version);
    const uint64_t tableBlockSize = names.size() + entries.size() + directoryTable.size();
    const uint64_t total = headerSize + tableBlockSize + data.size();
    if (total > largestArchive) return "archive too large";
    const uint32_t dataAreaStart = uint32_t(headerSize + tableBlockSize);
    for (const StoredFile& file : files) {
        if (version >= 5 && uint64_t{file.size} + file.count > keyPositionLimit) {
            return "file too large for version 5";
        }
    }

    std::vector<uint8_t>& out = *archive;
    out.clear();
    out.reserve(size_t(total));
    putU16(out, archiveMagic);
    putU16(out, version);
    putU32(out, uint32_t(tableBlockSize));
    putU32(out, dataAreaStart);
    putU32(out, headerSize);
    putU32(out, uint32_t(names.size()));
    putU32(out, uint32_t(names.size() + entries.size()));
    if (version >= 4) putU32(out, options.codePage);
    out.insert(out.end(), names.begin(), names.end());
    out.insert(out.end(), entries.begin(), entries.end());
    out.insert(out.end(), directoryTable.begin(), directoryTable.end());
    out.insert(out.end(), data.begin(), data.end());

    uint8_t key[archiveKeyLength];
    if (options.secondKey) {
        makeSecondArchiveKey(key);
    } else {
        makeArchiveKey(nullptr, key);
    }
    applyArchiveKey(out.data(), headerSize, 0, key);
    applyArchiveKey(out.data() + headerSize, uint32_t(tableBlockSize),
                    version >= 5 ? 0 : int32_t(headerSize), key);
    for (const StoredFile& file : files) {
        uint32_t start = dataAreaStart + file.dataOffset;
        applyArchiveKey(out.data() + start, file.count, int32_t(version >= 5 ? file.size : start), key);
    }
    return "";
}

bool fromCodePage(const std::string& bytes, uint32_t codePage, std::u16string* wide) {
    wide->clear();
    if (bytes.empty()) return true;
    int needed = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    if (needed <= 0) return false;
    wide->resize(size_t(needed));
    return MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), wide->data(), needed) ==
           needed;
}

bool toCodePage(const std::u16string& wide, uint32_t codePage, std::string* bytes) {
    bytes->clear();
    if (wide.empty()) return true;
    int needed = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0);
    if (needed <= 0) return false;
    bytes->resize(size_t(needed));
    if (WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), bytes->data(), needed) !=
        needed) {
        return false;
    }
    // A character the code page lacks comes back as a stand-in; only an
    // exact round trip names the same file.
    std::u16string back;
    return fromCodePage(*bytes, codePage, &back) && back == wide;
}
