// An archive opened from arbitrary bytes, as a memory image and as a file,
// serves every lookup, load, search, stream read, seek and table call that
// the fuzzer's script chooses without leaving its buffers; both forms serve
// the same bytes, both refuse it for the same reason, streams agree with
// whole-file loads, and a closed image comes back byte for byte.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/sample_archives.h"

namespace {

// A damaged entry may claim any size; loads beyond this would only measure
// the allocator (the reader itself refuses nothing by size).
constexpr uint32_t largestFile = 1u << 24;
constexpr int walkFileLimit = 64;
constexpr int walkDepthLimit = 8;
constexpr size_t largestRead = 1u << 16;

enum Operation : uint8_t { Load, ChangeAndLoad, Search, Walk, Stream, TableOpen, TableSearch, Steps };

// What loading one stored entry gave, by the entry's offset in the file
// table (the same in both forms of the archive).
struct Loaded {
    int status;
    std::vector<uint8_t> content;
};

struct Session {
    ArchiveReader* reader;  // null when the archive did not open
    bool imageMode;
    std::map<uint32_t, Loaded>* imageLoads;
    int filesLoaded = 0;
};

uint32_t tableOffset(const ArchiveReader* reader, const uint8_t* stored) {
    return uint32_t(stored - reader->fileTable);
}

std::unique_ptr<char[]> exactText(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

void checkAtRoot(const ArchiveReader* reader) {
    fuzzCheck(reader->currentDirectory == reader->directoryTable,
              "the current directory is the root between operations");
}

// Loads a stored file entry and compares it with the other form's load.
void loadEntry(Session& session, const uint8_t* stored, Loaded* result = nullptr) {
    ArchiveReader* reader = session.reader;
    ArchiveFileEntry entry = loadFileEntry(reader, stored);
    if ((entry.attributes & directoryAttribute) != 0 || entry.size > largestFile) return;
    ++session.filesLoaded;
    Loaded loaded;
    std::unique_ptr<uint8_t[]> target(new uint8_t[entry.size]);
    loaded.status = loadArchiveFile(reader, stored, target.get());
    fuzzCheck(loaded.status == 0 || loaded.status == -1, "a load answers 0 or -1");
    if (loaded.status == 0) loaded.content.assign(target.get(), target.get() + entry.size);
    if (!isPackedEntry(entry)) fuzzCheck(loaded.status == 0, "a file stored whole always loads");

    uint32_t offset = tableOffset(reader, stored);
    if (session.imageMode) {
        (*session.imageLoads)[offset] = loaded;
    } else {
        auto other = session.imageLoads->find(offset);
        if (other != session.imageLoads->end()) {
            fuzzCheck(other->second.status == loaded.status, "both forms load alike");
            fuzzCheck(other->second.content == loaded.content, "both forms serve the same bytes");
        }
    }
    if (result != nullptr) *result = std::move(loaded);
}

void loadByName(Session& session, const std::string& name) {
    ArchiveReader* reader = session.reader;
    auto path = exactText(name);
    const uint8_t* stored = findFileEntry(reader, path.get());
    checkAtRoot(reader);
    uint32_t position = 0x5A5A5A5A, size = 0x5A5A5A5A;
    int located = locateArchiveFile(reader, path.get(), &position, &size);
    checkAtRoot(reader);
    fuzzCheck((located == 0) == (stored != nullptr), "locate and lookup agree");
    if (stored == nullptr) {
        fuzzCheck(position == 0x5A5A5A5A && size == 0x5A5A5A5A, "a failed locate stores nothing");
        return;
    }
    ArchiveFileEntry entry = loadFileEntry(reader, stored);
    fuzzCheck((entry.attributes & directoryAttribute) == 0, "a lookup finds files only");
    fuzzCheck(position == storedDataStart(reader, entry) && size == entry.size,
              "locate gives the stored bytes' place and the size");
    loadEntry(session, stored);
}

void search(Session& session, const std::string& pattern, uint8_t steps) {
    auto text = exactText(pattern);
    FoundFileInfo found{};
    intptr_t handle = findFirstInArchive(session.reader, text.get(), &found);
    checkAtRoot(session.reader);
    if (handle == -1) return;
    auto* state = reinterpret_cast<ArchiveFindState*>(handle);
    for (int i = 0; i < steps % 32; ++i) {
        fuzzCheck(std::u16string(found.fileName).size() < 260, "a found name fits");
        if (findNextInArchive(state, &found) != 0) break;
        ++state->nextIndex;
    }
    freeMemory(state);
}

// Every entry that a search of "*" lists, from the root down, loaded by the
// path built from the names found.
void walk(Session& session, const std::string& folder, int depth) {
    if (depth > walkDepthLimit || session.filesLoaded >= walkFileLimit) return;
    ArchiveReader* reader = session.reader;
    auto pattern = exactText(folder + "*");
    FoundFileInfo found{};
    intptr_t handle = findFirstInArchive(reader, pattern.get(), &found);
    if (handle == -1) return;
    auto* state = reinterpret_cast<ArchiveFindState*>(handle);
    std::vector<std::pair<std::string, bool>> children;
    uint32_t codePage = reader->header.codePage != 0 ? reader->header.codePage : 932;
    do {
        std::u16string name = found.fileName;
        if (name == u"." || name == u"..") continue;
        char bytes[1024];
        int length = WideCharToMultiByte(codePage, 0, name.c_str(), -1, bytes, sizeof bytes);
        if (length > 0) children.push_back({bytes, found.isDirectory != 0});
    } while (findNextInArchive(state, &found) == 0 && ++state->nextIndex < 4096);
    freeMemory(state);
    for (const auto& [name, isDirectory] : children) {
        if (session.filesLoaded >= walkFileLimit) return;
        if (isDirectory) {
            walk(session, folder + name + "\\", depth + 1);
        } else {
            loadByName(session, folder + name);
        }
    }
}

// The stream calls a script asks for, each checked against the content of
// a whole-file load where there is one.
struct StreamModel {
    uint32_t size;
    const std::vector<uint8_t>* content;  // null: not known
    uint32_t position = 0;
    bool atEnd = false;

    // The bytes a read of count bytes takes.
    uint32_t read(uint64_t count, const uint8_t* got) {
        if (atEnd) return 0;
        if (position == size) {
            atEnd = true;
            return 0;
        }
        uint32_t taken = uint32_t(std::min<uint64_t>(count, size - position));
        if (content != nullptr && taken != 0) {
            fuzzCheck(std::memcmp(got, content->data() + position, taken) == 0,
                      "a stream reads the file's bytes");
        }
        position += taken;
        return taken;
    }
    void seek(int32_t offset, int32_t origin) {
        int64_t target = offset;
        if (origin == 1) target += position;
        if (origin == 2) target += size;
        position = uint32_t(std::clamp<int64_t>(target, 0, size));
        atEnd = false;
    }
};

// A stream opened through the reader or through the table.
struct StreamCalls {
    ArchiveStream* stream = nullptr;
    FileHandle handle = 0;

    uint64_t read(void* buffer, uint64_t blockSize, uint64_t blockCount) {
        if (stream != nullptr) return readArchiveStream(stream, buffer, blockSize * blockCount);
        return fsRead(buffer, blockSize, blockCount, handle);
    }
    int32_t seek(int32_t offset, int32_t origin) {
        return stream != nullptr ? seekArchiveStream(stream, offset, origin) : fsSeek(handle, offset, origin);
    }
    int32_t tell() { return stream != nullptr ? tellArchiveStream(stream) : fsTell(handle); }
    int32_t endOfFile() { return stream != nullptr ? endOfArchiveStream(stream) : fsEndOfFile(handle); }
    int32_t poll() { return stream != nullptr ? pollArchiveStream(stream) : fsPoll(handle); }
};

void runStreamSteps(FuzzInput& script, StreamCalls calls, StreamModel* model) {
    int steps = script.byte() % 16 + 1;
    for (int i = 0; i < steps; ++i) {
        switch (script.byte() % 5) {
        case 0: {
            uint64_t blockSize = calls.stream != nullptr ? 1 : script.byte() % 16 + 1;
            uint64_t blockCount = script.u16() % (largestRead / blockSize + 1);
            size_t length = size_t(blockSize * blockCount);
            std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
            uint64_t blocks = calls.read(buffer.get(), blockSize, blockCount);
            fuzzCheck(blocks <= blockCount, "a read returns at most the blocks asked for");
            if (model != nullptr) {
                uint32_t taken = model->read(length, buffer.get());
                fuzzCheck(blocks == taken / blockSize, "a read returns the whole blocks it took");
            }
            break;
        }
        case 1: {
            auto offset = int32_t(script.u32());
            int32_t origin = script.byte() % 4;
            fuzzCheck(calls.seek(offset, origin) == 0, "a seek succeeds");
            if (model != nullptr) model->seek(offset, origin);
            break;
        }
        case 2: {
            int32_t told = calls.tell();
            if (model != nullptr) fuzzCheck(told == int32_t(model->position), "tell gives the position");
            break;
        }
        case 3: {
            int32_t atEnd = calls.endOfFile();
            if (model != nullptr) fuzzCheck(atEnd == (model->atEnd ? -1 : 0), "the end flag is kept");
            break;
        }
        default:
            fuzzCheck(calls.poll() == 1, "a stream with no deferred read is idle");
            break;
        }
    }
}

void openStream(Session& session, FuzzInput& script, const std::string& name, uint8_t flags) {
    ArchiveReader* reader = session.reader;
    auto path = exactText(name);
    const uint8_t* stored = findFileEntry(reader, path.get());
    checkAtRoot(reader);
    if (stored == nullptr || loadFileEntry(reader, stored).size > largestFile) return;
    Loaded loaded;
    loadEntry(session, stored, &loaded);
    int32_t async = flags & 1;
    ArchiveStream stream{};
    int opened = openArchiveStream(&stream, reader, path.get(), async);
    checkAtRoot(reader);
    ArchiveFileEntry entry = loadFileEntry(reader, stored);
    // A deferred read of a damaged packed form serves zeros.
    if (opened == 0 && async != 0 && loaded.status != 0) loaded.content.assign(entry.size, 0);
    if (async == 0) fuzzCheck((opened == 0) == (loaded.status == 0), "a stream opens where a load succeeds");
    if (opened != 0) return;
    StreamModel model{entry.size, &loaded.content};
    runStreamSteps(script, {&stream, 0}, &model);
    closeArchiveStream(&stream);
}

std::u16string pathInData(const std::string& name) { return u"DATA\\" + wideOf(name); }

void openThroughTable(Session& session, FuzzInput& script, const std::string& name, uint8_t flags) {
    std::u16string path = pathInData(name);
    if (!insideScratchFolder(path.c_str())) return;
    // The entry the table will serve, and its content, from the cached
    // archive that resolution finds.
    int32_t slot = -1;
    char inArchive[inArchivePathSize];
    bool archived = resolveArchivePath(path.c_str(), &slot, inArchive) == 0;
    Loaded loaded{-1, {}};
    uint32_t size = 0;
    if (archived) {
        Session cached = session;
        cached.reader = cachedArchiveReader(slot);
        const uint8_t* stored = findFileEntry(cached.reader, inArchive);
        bool tooLarge = stored != nullptr && loadFileEntry(cached.reader, stored).size > largestFile;
        if (stored != nullptr && !tooLarge) {
            loadEntry(cached, stored, &loaded);
            size = loadFileEntry(cached.reader, stored).size;
        }
        releaseArchive(slot);
        if (tooLarge) return;
    }
    int32_t async = flags & 1;
    FileHandle handle = fsOpen(path.c_str(), 0, 0, async);
    if (handle == 0) return;
    fuzzCheck((handle & ~fileIndexMask) == fileHandleTag, "a handle carries the tag");
    if (archived && async != 0 && loaded.status != 0) loaded.content.assign(size, 0);
    if (archived && async == 0) fuzzCheck(loaded.status == 0, "the table opens only files that load");
    StreamModel model{size, &loaded.content};
    runStreamSteps(script, {nullptr, handle}, archived ? &model : nullptr);
    fuzzCheck(fsClose(handle) == 0, "an open handle closes");
    fuzzCheck(fsClose(handle) == -1, "a closed handle is refused");
}

void searchThroughTable(const std::string& pattern, uint8_t steps) {
    std::u16string path = pathInData(pattern);
    if (!insideScratchFolder(path.c_str())) return;
    FoundFileInfo found{};
    intptr_t handle = fsFindFirst(path.c_str(), &found);
    if (handle == -1) return;
    for (int i = 0; i < steps % 32 && fsFindNext(handle, &found) == 0; ++i) {
        fuzzCheck(std::u16string(found.fileName).size() < 260, "a found name fits");
    }
    fsFindClose(handle);
}

// Walks of "..", "\\" and names, each leaving the current directory on a
// whole directory record.
void changeDirectories(Session& session, FuzzInput& script) {
    ArchiveReader* reader = session.reader;
    uint32_t tableSize = reader->header.tableBlockSize - reader->header.directoryTableOffset;
    int steps = script.byte() % 4 + 1;
    for (int i = 0; i < steps; ++i) {
        std::string path = script.text();
        auto text = exactText(path);
        changeArchiveDirectory(reader, text.get(), nullptr);
        auto at = uint32_t(reader->currentDirectory - reader->directoryTable);
        fuzzCheck(reader->currentDirectory >= reader->directoryTable && at + directoryRecordSize <= tableSize,
                  "the current directory is a whole record");
    }
    reader->currentDirectory = reader->directoryTable;
}

void runScript(Session& session, FuzzInput script) {
    for (int count = 0; count < 64 && !script.empty(); ++count) {
        auto operation = Operation(script.byte() % 8);
        bool needsReader = operation != TableOpen && operation != TableSearch;
        if (needsReader && session.reader == nullptr) continue;
        if (!needsReader && session.imageMode) continue;
        switch (operation) {
        case Load: loadByName(session, script.text()); break;
        case ChangeAndLoad: {
            auto folder = exactText(script.text());
            std::string name = script.text();
            if (changeArchiveDirectory(session.reader, folder.get(), nullptr) == 0) {
                auto text = exactText(name);
                const uint8_t* stored = findFileEntry(session.reader, text.get());
                if (stored != nullptr) loadEntry(session, stored);
            }
            session.reader->currentDirectory = session.reader->directoryTable;
            break;
        }
        case Search: {
            std::string pattern = script.text();
            search(session, pattern, script.byte());
            break;
        }
        case Walk: walk(session, "", 0); break;
        case Stream: {
            std::string name = script.text();
            uint8_t flags = script.byte();
            if (!session.imageMode) openStream(session, script, name, flags);
            break;
        }
        case TableOpen: {
            std::string name = script.text();
            openThroughTable(session, script, name, script.byte());
            break;
        }
        case TableSearch: {
            std::string pattern = script.text();
            searchThroughTable(pattern, script.byte());
            break;
        }
        case Steps: changeDirectories(session, script); break;
        }
    }
}

void resetModule() {
    for (CachedArchive* entry : archiveFileSystem.cache) {
        if (entry != nullptr) fuzzCheck(entry->referenceCount == 0, "every reference is given back");
    }
    fuzzCheck(archiveFileSystem.openFileCount == 0, "every file is closed");
    // The archive file changes with every input, so nothing of it may stay
    // cached; the remembered folder may, as in a game that reads one
    // archive throughout (and it spares probing the folders above).
    sweepArchiveCache();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    enterScratchFolder("ARCHIVE");
    setArchiveExtension(u"dat");
    // Most headers the fuzzer makes name a code page the reader refuses with
    // a line in the error log: at thousands of inputs a second it would only
    // fill standard error.
    setLogEnabled(0);
    return 0;
}

// Input: the archive's length (u32, at most what follows), the archive,
// then the script: operations of one byte, each followed by its arguments
// (texts length-prefixed). Bit 31 of the length: the archive's header and
// tables are given deciphered and are enciphered here (bit 30: with the
// second key), so that the fuzzer sees the values it changes compared.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input{data, size};
    uint32_t length = input.u32();
    bool givenPlain = (length & 0x80000000) != 0;
    bool secondKey = (length & 0x40000000) != 0;
    std::vector<uint8_t> archive = input.bytes(givenPlain ? length & 0x3FFFFFFF : length);
    if (givenPlain) keyHeaderAndTables(archive.data(), archive.size(), true, secondKey);
    FuzzInput script{data + input.at, size - input.at};

    std::map<uint32_t, Loaded> imageLoads;
    std::unique_ptr<uint8_t[]> image(new uint8_t[archive.size()]);
    if (!archive.empty()) std::memcpy(image.get(), archive.data(), archive.size());
    ArchiveReader imageReader{};
    ArchiveHeader imageHeader{};
    ArchiveRefusal imageRefusal = ArchiveRefusal::None;
    int imageOpened = openArchiveImage(&imageReader, image.get(), uint32_t(archive.size()), nullptr, &imageRefusal);
    if (imageOpened == 0) {
        imageHeader = imageReader.header;
        Session session{&imageReader, true, &imageLoads};
        runScript(session, script);
        fuzzCheck(archiveImage(&imageReader) == image.get(), "the image stays the caller's");
        closeArchive(&imageReader);
        fuzzCheck(imageReader.image == nullptr && imageReader.tableBlock == nullptr, "a closed record is clear");
    }
    fuzzCheck(archive.empty() || std::memcmp(image.get(), archive.data(), archive.size()) == 0,
              "the image comes back byte for byte");

    writeWholeFile("DATA.dat", archive.data(), archive.size());
    ArchiveReader fileReader{};
    ArchiveRefusal fileRefusal = ArchiveRefusal::None;
    int fileOpened = openArchiveFile(&fileReader, u"DATA.dat", nullptr, &fileRefusal);
    if (imageOpened == 0) fuzzCheck(fileOpened == 0, "an archive that opens as an image opens as a file");
    // Only an image deciphers its files in place, so only an image refuses
    // files on the table block or on each other; every other check is one
    // and the same for both forms.
    bool imageOnly = imageRefusal == ArchiveRefusal::FileDataInTableBlock ||
                     imageRefusal == ArchiveRefusal::FilesShareBytes;
    if (imageOpened != 0 && !imageOnly) {
        fuzzCheck(fileRefusal == imageRefusal, "both forms refuse an archive for the same reason");
    }
    if (imageOpened == 0) {
        fuzzCheck(std::memcmp(&imageHeader, &fileReader.header, sizeof imageHeader) == 0,
                  "both forms read the same header");
    }
    Session session{fileOpened == 0 ? &fileReader : nullptr, false, &imageLoads};
    runScript(session, script);
    closeArchive(&fileReader);
    resetModule();
    return 0;
}
