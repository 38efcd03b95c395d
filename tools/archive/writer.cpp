// Layout written: the header, then the table block (name table, file table,
// directory table), then the data area. Directories are laid out from the
// root breadth first, each one's entries together in the file table. The
// tables' size does not depend on the files' stored sizes, so the data area
// is written first from its known start, file by file, and the header and
// the tables, now complete, last.
#include "tools/archive/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>

#include "archive/internal.h"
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

struct Directory {
    ArchiveDirectoryRecord record;
    const ArchiveSource* source;
    std::string shownPath;  // UTF-8, "" for the root, else ending in "/"
};

// A file whose entry waits for its stored bytes' place and sizes.
struct PendingFile {
    const ArchiveSource* source;
    size_t entry;       // its index in the file table
    std::string shown;  // its path, for messages
};

// Pieces of a file read or copied at once.
constexpr size_t copyPiece = size_t{1} << 20;

// The names' code page and lead-byte rule as the reader takes them from the
// header.
struct NameRules {
    uint32_t headerCodePage;
    int32_t charset;
};

std::string keyBytes(const SearchKey& key) {
    return std::string(reinterpret_cast<const char*>(key.searchName), size_t{key.unitCount} * nameUnitSize);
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
    // The stored name is the name as written, zero-filled to the key's width.
    std::vector<uint8_t> storedName(size_t{key->unitCount} * nameUnitSize, 0);
    std::copy(name.begin(), name.end(), storedName.begin());
    const size_t at = names.size();
    names.resize(at + nameRecordSize(key->unitCount));
    storeNameRecord({key->unitCount, key->byteSum, key->searchName, storedName.data()}, &names[at]);
    return "";
}

// A lookup takes the first entry of a kind whose key matches, so two files
// or two folders of one key cannot both be found. A file and a folder may
// share a key in the root only: below it, a path's walk enters the folder
// and never looks for the file. The names of a folder seen so far, by key
// and kind, each with its shown path.
using SeenNames = std::map<std::pair<std::string, bool>, std::string>;

// "" when the next entry can be told apart from those seen (and it is now
// seen too), else which two cannot.
std::string checkTellsApart(SeenNames& seen, const std::string& key, bool isDirectory, const std::string& shown,
                            bool inRoot) {
    auto same = seen.find({key, isDirectory});
    if (same != seen.end()) return "two entries named alike (case does not count): " + same->second + " and " + shown;
    auto other = seen.find({key, !isDirectory});
    if (other != seen.end() && !inRoot) {
        return "a file and a folder of the same name below the root (the folder hides the file): " + other->second +
               " and " + shown;
    }
    seen.emplace(std::make_pair(key, isDirectory), shown);
    return "";
}

// The content of one file: in memory, or read from its path front to back,
// from the start again when asked.
struct FileBytes {
    const ArchiveSource* source;
    std::FILE* file = nullptr;
    uint64_t size = 0;
    size_t taken = 0;

    explicit FileBytes(const ArchiveSource* from) : source(from) {}
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (file != nullptr) std::fclose(file);
    }

    bool open() {
        if (source->path.empty()) {
            size = source->content.size();
            return true;
        }
        file = std::fopen(source->path.c_str(), "rb");
        if (file == nullptr || std::fseek(file, 0, SEEK_END) != 0) return false;
        long end = std::ftell(file);
        if (end < 0) return false;
        size = uint64_t(end);
        return rewind();
    }
    bool rewind() {
        taken = 0;
        return file == nullptr || std::fseek(file, 0, SEEK_SET) == 0;
    }
    bool read(uint8_t* to, size_t count) {
        if (count > size - taken) return false;
        if (file != nullptr) {
            if (std::fread(to, 1, count, file) != count) return false;
        } else if (count != 0) {
            std::memcpy(to, source->content.data() + taken, count);
        }
        taken += count;
        return true;
    }
};

// The archive's output, enciphered on the way.
struct KeyedOutput {
    const ArchiveOutput* output;
    uint8_t key[archiveKeyLength];
    std::vector<uint8_t> scratch;

    bool write(uint64_t offset, const uint8_t* from, size_t count, uint64_t keyPosition) {
        scratch.assign(from, from + count);
        applyArchiveKey(scratch.data(), uint32_t(count), int32_t(keyPosition), key);
        return (*output)(offset, scratch.data(), count);
    }
};

// Where a file's stored bytes go, and from which key position.
struct Placement {
    uint64_t start;        // in the archive
    uint64_t keyPosition;  // of the first stored byte
    uint64_t room;         // stored bytes that keep the archive and the key positions in range
};

// A file of up to samplePiece bytes is read whole and packed in memory. A
// larger one is packed as it is read, with the escape byte chosen from its
// first samplePiece bytes; when those save less than 1/sampleSavingDivisor
// it is taken for incompressible (a picture, a sound, a packed archive) and
// stored without packing the rest. Either way a file that is stored as it is
// after its first piece is read once: the piece is still in memory.
constexpr size_t samplePiece = size_t{1} << 20;
constexpr uint32_t sampleSavingDivisor = 32;

// What the writer keeps from one file to the next: the packer's tables, a
// file's first piece, and the codes of a file that fits in it.
struct FilePacker {
    PackTables tables;
    std::vector<uint8_t> piece;
    std::vector<uint8_t> codes;
};

bool writePackedHead(const FileBytes& bytes, const Placement& at, uint64_t packedSize, uint8_t escape,
                     KeyedOutput& out) {
    uint8_t head[packedHeadSize];
    putPackedHead(head, uint32_t(bytes.size), uint32_t(packedSize), escape);
    return out.write(at.start, head, packedHeadSize, at.keyPosition);
}

// The packed form written at the placement when it is at least 1/16
// smaller than the file. Returns the form's size, 0 when it does not pay,
// or packFailed. The file's first bytes are left in packer.piece.
int64_t storePacked(FileBytes& bytes, const Placement& at, KeyedOutput& out, FilePacker& packer) {
    const uint64_t worthwhile = bytes.size - bytes.size / worthwhileSavingDivisor - 1;
    const uint64_t room = std::min(worthwhile, at.room);
    if (room <= packedHeadSize) return 0;

    std::vector<uint8_t>& piece = packer.piece;
    piece.resize(size_t(std::min<uint64_t>(bytes.size, samplePiece)));
    if (!bytes.read(piece.data(), piece.size())) return packFailed;
    const uint8_t escape = rarestByte(piece.data(), piece.size());
    uint64_t written = packedHeadSize;
    int64_t codes = 0;
    if (piece.size() == bytes.size) {
        size_t taken = 0;
        PackInput input = [&](uint8_t* to, size_t count) {
            std::memcpy(to, piece.data() + taken, count);
            taken += count;
            return true;
        };
        packer.codes.clear();
        PackOutput output = [&](const uint8_t* from, size_t count) {
            packer.codes.insert(packer.codes.end(), from, from + count);
            return true;
        };
        codes = packCodes(packer.tables, piece.size(), escape, input, output, {room - packedHeadSize});
        if (codes >= 0 && !out.write(at.start + written, packer.codes.data(), packer.codes.size(),
                                     at.keyPosition + written)) {
            return packFailed;
        }
        written += packer.codes.size();
    } else {
        size_t taken = 0;
        PackInput input = [&](uint8_t* to, size_t count) {
            size_t fromPiece = std::min(count, piece.size() - taken);
            std::memcpy(to, piece.data() + taken, fromPiece);
            taken += fromPiece;
            return bytes.read(to + fromPiece, count - fromPiece);
        };
        PackOutput output = [&](const uint8_t* from, size_t count) {
            bool done = out.write(at.start + written, from, count, at.keyPosition + written);
            written += count;
            return done;
        };
        codes = packCodes(packer.tables, size_t(bytes.size), escape, input, output,
                          {room - packedHeadSize, samplePiece, sampleSavingDivisor});
    }
    if (codes == packPastLimit) return 0;
    if (codes < 0) return packFailed;
    return writePackedHead(bytes, at, written, escape, out) ? int64_t(written) : packFailed;
}

// The file as it is. When it has been read no further than the first piece
// that packing left in `piece`, that is written from memory and the rest
// read on; else it is read again from the start.
bool storePlain(FileBytes& bytes, std::vector<uint8_t>& piece, const Placement& at, KeyedOutput& out) {
    uint64_t done = 0;
    if (!piece.empty() && bytes.taken == piece.size()) {
        if (!out.write(at.start, piece.data(), piece.size(), at.keyPosition)) return false;
        done = piece.size();
    } else if (!bytes.rewind()) {
        return false;
    }
    piece.resize(size_t(std::min<uint64_t>(bytes.size - done, copyPiece)));
    while (done < bytes.size) {
        size_t count = size_t(std::min<uint64_t>(piece.size(), bytes.size - done));
        if (!bytes.read(piece.data(), count) || !out.write(at.start + done, piece.data(), count, at.keyPosition + done)) {
            return false;
        }
        done += count;
    }
    return true;
}

// One file's stored bytes at `start`; its entry's size and packedSize,
// and the bytes stored.
std::string storeFile(const PendingFile& file, bool pack, uint16_t version, uint64_t start, KeyedOutput& out,
                      FilePacker& packer, uint32_t* size, uint32_t* packedSize, uint64_t* stored) {
    FileBytes bytes(file.source);
    if (!bytes.open()) return "cannot read " + file.source->path;
    if (bytes.size > largestArchive) return "file too large: " + file.shown;
    *size = uint32_t(bytes.size);
    *packedSize = notPacked;
    // Version 5 keys a file's bytes from its size on, so size and stored
    // bytes together stay below 2^31.
    Placement at{start, version >= 5 ? bytes.size : start,
                 version >= 5 ? std::min(keyPositionLimit - bytes.size, largestArchive - start)
                              : largestArchive - start};
    packer.piece.clear();
    if (pack && bytes.size > packedHeadSize) {
        int64_t packed = storePacked(bytes, at, out, packer);
        if (packed == packFailed) return "cannot read " + file.source->path + " or write the archive";
        if (packed > 0) {
            *packedSize = uint32_t(packed);
            *stored = uint64_t(packed);
            return "";
        }
    }
    if (bytes.size > at.room) return version >= 5 ? "file too large for version 5" : "archive too large";
    if (!storePlain(bytes, packer.piece, at, out)) {
        return "cannot read " + file.source->path + " or write the archive";
    }
    *stored = bytes.size;
    return "";
}

}  // namespace

std::string streamArchive(const ArchiveSource& root, const ArchiveOptions& options,
                          const ArchiveOutput& output) {
    const uint16_t version = options.version;
    if (version > newestArchiveVersion) return "version above 5";
    const NameRules rules{version >= 4 ? options.codePage : 0u,
                          version >= 4 ? charsetOfCodePage(options.codePage) : 0};
    if (!isServedCodePage(rules.headerCodePage)) {
        return "the reader cannot serve names in code page " + std::to_string(options.codePage);
    }
    const bool pack = options.pack && version >= 2;

    const uint32_t entrySize = fileEntrySize(version);
    std::vector<Directory> directories{{{noParent, noParent, uint32_t(root.children.size()), 0}, &root, ""}};
    std::vector<uint8_t> names;
    std::vector<ArchiveFileEntry> entries;
    std::vector<PendingFile> files;
    for (size_t d = 0; d < directories.size(); ++d) {
        directories[d].record.firstEntryOffset = uint32_t(entries.size() * entrySize);
        SeenNames seen;
        for (const ArchiveSource& child : directories[d].source->children) {
            uint32_t nameOffset = uint32_t(names.size());
            const std::string shown = directories[d].shownPath + shownName(child.name, rules);
            SearchKey key;
            std::string problem = appendNameRecord(child, rules, names, &key);
            if (!problem.empty()) return problem + ": " + shown;
            problem = checkTellsApart(seen, keyBytes(key), child.isDirectory, shown, d == 0);
            if (!problem.empty()) return problem;
            uint32_t dataOffset = 0;
            if (child.isDirectory) {
                dataOffset = uint32_t(directories.size() * directoryRecordSize);
                ArchiveDirectoryRecord record{uint32_t(entries.size() * entrySize), uint32_t(d * directoryRecordSize),
                                              uint32_t(child.children.size()), 0};
                directories.push_back({record, &child, shown + "/"});
            } else {
                files.push_back({&child, entries.size(), shown});
            }
            entries.push_back({nameOffset, child.isDirectory ? directoryAttribute : fileAttribute, child.creationTime,
                               child.lastAccessTime, child.lastWriteTime, dataOffset, 0, notPacked});
        }
    }

    const uint32_t headerSize = archiveHeaderSize(version);
    const uint64_t fileTableSize = uint64_t{entries.size()} * entrySize;
    const uint64_t tableBlockSize = names.size() + fileTableSize + directories.size() * directoryRecordSize;
    if (headerSize + tableBlockSize > largestArchive) return "archive too large";
    const uint32_t dataAreaStart = uint32_t(headerSize + tableBlockSize);

    KeyedOutput out{&output, {}, {}};
    if (options.secondKey) {
        makeSecondArchiveKey(out.key);
    } else {
        makeArchiveKey(nullptr, out.key);
    }
    uint64_t dataSize = 0;
    // The packer's tables are made for the largest file, so that a small
    // archive does not clear tables made for large ones.
    FilePacker packer;
    packer.tables.largestInput = 0;
    for (const PendingFile& file : files) {
        std::error_code unknown;
        const uint64_t size = file.source->path.empty() ? file.source->content.size()
                                                        : std::filesystem::file_size(file.source->path, unknown);
        packer.tables.largestInput = std::max(packer.tables.largestInput, unknown ? SIZE_MAX : size_t(size));
    }
    for (const PendingFile& file : files) {
        uint32_t size = 0, packedSize = notPacked;
        uint64_t stored = 0;
        std::string problem =
            storeFile(file, pack, version, dataAreaStart + dataSize, out, packer, &size, &packedSize, &stored);
        if (!problem.empty()) return problem;
        ArchiveFileEntry& entry = entries[file.entry];
        entry.dataOffset = uint32_t(dataSize);
        entry.size = size;
        entry.packedSize = packedSize;
        dataSize += stored;
    }

    const uint32_t fileTableOffset = uint32_t(names.size());
    const uint32_t directoryTableOffset = uint32_t(fileTableOffset + fileTableSize);
    std::vector<uint8_t> front(size_t(headerSize + tableBlockSize));
    storeArchiveHeader({archiveMagic, version, uint32_t(tableBlockSize), dataAreaStart, headerSize, fileTableOffset,
                        directoryTableOffset, options.codePage},
                       front.data());
    uint8_t* tableBlock = front.data() + headerSize;
    std::copy(names.begin(), names.end(), tableBlock);
    for (size_t i = 0; i < entries.size(); ++i) {
        storeFileEntry(version, entries[i], tableBlock + fileTableOffset + i * entrySize);
    }
    for (size_t d = 0; d < directories.size(); ++d) {
        storeDirectoryRecord(directories[d].record, tableBlock + directoryTableOffset + d * directoryRecordSize);
    }
    if (!out.write(0, front.data(), headerSize, 0) ||
        !out.write(headerSize, front.data() + headerSize, size_t(tableBlockSize),
                   version >= 5 ? 0 : headerSize)) {
        return "cannot write the archive";
    }
    return "";
}

std::string buildArchive(const ArchiveSource& root, const ArchiveOptions& options,
                         std::vector<uint8_t>* archive) {
    archive->clear();
    ArchiveOutput output = [archive](uint64_t offset, const uint8_t* from, size_t count) {
        if (offset + count > archive->size()) archive->resize(size_t(offset + count));
        if (count != 0) std::memcpy(archive->data() + offset, from, count);
        return true;
    };
    std::string problem = streamArchive(root, options, output);
    if (!problem.empty()) archive->clear();
    return problem;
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
