/*
 * Tests reading single archived files as streams. The fixture writes an archive to test.dat and
 * opens it in its reader. Each test then opens streams on its entries to read, seek, poll and
 * close them, closing every stream before TearDown closes the archive. text and noise give content
 * that repeats and content that does not. storedStartOf finds where a file's stored bytes lie in a
 * deciphered image, so a test can change them. Besides content, the tests check the end flag,
 * pending deferred reads and the unpacked buffer, and count seeks, allocations and open
 * descriptors.
 */
#include "archive/internal.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>

#include "tests/archive/drive_folder.h"
#include "tests/archive/plain_calls.h"

namespace {

namespace fs = std::filesystem;

class StreamTest : public DriveFolderTest {
protected:
    // Value-initialized; closeArchive is called on it before every reopen, including the first in
    // a test, and again in TearDown.
    ArchiveReader reader{};

    void TearDown() override {
        // The archive is closed before the drive folder's own teardown runs.
        closeArchive(&reader);
        DriveFolderTest::TearDown();
    }

    // Writes root to test.dat with the given options and opens it. An ASSERT inside a void helper
    // returns only from the helper, so a failed open does not by itself stop the calling test.
    void openArchive(const ArchiveSource& root, const ArchiveOptions& options = {}) {
        writeArchiveFile("test.dat", root, options);
        ASSERT_EQ(openArchiveFile(&reader, u"test.dat", nullptr), 0);
    }

    // Reads piece bytes at a time until a read returns 0, so the piece size sets where reads fall
    // against the file.
    std::string readAll(ArchiveStream* stream, size_t piece) {
        std::string content;
        std::vector<char> buffer(piece);
        while (uint32_t n = readArchiveStream(stream, buffer.data(), piece)) content.append(buffer.data(), n);
        return content;
    }
};

// Repeats a line numbered with the length so far, so lines differ but the text repeats, then cuts
// it to exactly length.
std::string text(size_t length) {
    std::string result;
    while (result.size() < length) result += "the seven states rise and fall " + std::to_string(result.size()) + "\n";
    result.resize(length);
    return result;
}

// Seeded with 11 on every call, so two calls give the same bytes, and a shorter call gives a
// prefix of a longer one.
std::string noise(size_t length) {
    std::string result(length, '\0');
    std::mt19937 random(11);
    for (char& c : result) c = char(random());
    return result;
}

// The stored bytes of the file named `name` in a deciphered archive.
uint32_t storedStartOf(const std::vector<uint8_t>& archive, const std::string& name) {
    // The header is read from the start of an image that is already deciphered.
    ArchiveHeader header = loadArchiveHeader(archive.data());
    // Entry size depends on the version, and the walk below steps by it.
    uint32_t entrySize = fileEntrySize(header.version);
    const uint8_t* block = archive.data() + header.tableBlockStart;
    // File entries lie from fileTableOffset up to directoryTableOffset within the table block; an
    // entry that would cross that end is not read.
    for (uint32_t at = header.fileTableOffset; at + entrySize <= header.directoryTableOffset; at += entrySize) {
        const uint8_t* entry = block + at;
        // An entry's name offset counts from the table block and points at a name record; the
        // record's unit count places the stored name.
        const uint8_t* record = block + loadU32(entry + fileEntryLayout::nameOffset);
        const uint16_t unitCount = loadU16(record + nameRecordLayout::unitCount);
        // The stored name is compared up to its first zero byte, as a C string.
        if (name == reinterpret_cast<const char*>(record + storedNameOffset(unitCount))) {
            // The data offset counts from the data area, so adding dataAreaStart gives the file's
            // position in the image.
            return header.dataAreaStart + loadU32(entry + fileEntryLayout::dataOffset);
        }
    }
    // With no match a failure is recorded and 0 returned, so the caller then works on bytes at the
    // image's start plus the field.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// Every version's key positions and both stored forms give back the bytes
// that went in, read in pieces that straddle the key's 12-byte period.
TEST_F(StreamTest, ServesExactlyTheFileInEveryVersionAndForm) {
    // The 5000 bytes of text are expected packed from version 2 on; the 3001 bytes of noise stay
    // stored.
    const std::string packs = text(5000), doesNotPack = noise(3001);
    for (uint16_t version : {0, 1, 2, 4, 5}) {
        SCOPED_TRACE(version);
        closeArchive(&reader);
        // The noise sits in sub, and the path below reaches it as SUB/noise.bin, with other case
        // and a forward slash.
        openArchive(folderSource("", {textFile("packs.txt", packs), folderSource("sub", {
                                          textFile("noise.bin", doesNotPack)})}),
                    {version, 932, false, true});
        for (const auto& [path, content, packed] :
             {std::tuple{"packs.txt", packs, version >= 2}, std::tuple{"SUB/noise.bin", doesNotPack, false}}) {
            ArchiveStream stream;
            ASSERT_EQ(openArchiveStream(&stream, &reader, path, 0), 0) << path;
            // A packed file has an unpacked buffer from open on; a stored one has none.
            EXPECT_EQ(stream.unpackedBuffer != nullptr, packed) << path;
            // Pieces of 7 bytes end at 7, 14, 21 and 28, so positions 12 and 24 of the key period
            // fall inside pieces, not at their edges.
            EXPECT_EQ(readAll(&stream, 7), content) << path;
            // After the first pass read up to the end, a seek to 1000 from the start must let
            // reading resume there.
            EXPECT_EQ(seekArchiveStream(&stream, 1000, 0), 0);
            EXPECT_EQ(readAll(&stream, 4096), content.substr(1000)) << path;
            EXPECT_EQ(closeArchiveStream(&stream), 0);
            // Closing leaves no file behind the stream.
            EXPECT_EQ(stream.streamFile, nullptr);
        }
    }
}

// Deferred reads leave their bytes enciphered (and a packed file packed)
// until the next call on the stream or a poll completes them.
TEST_F(StreamTest, DeferredReadsCompleteAtTheNextCall) {
    // Only versions 4 and 5 are tried; the last argument of openArchiveStream below asks for
    // deferred reads.
    const std::string packs = text(3000), doesNotPack = noise(1001);
    for (uint16_t version : {4, 5}) {
        SCOPED_TRACE(version);
        closeArchive(&reader);
        openArchive(folderSource("", {textFile("packs", packs), textFile("noise", doesNotPack)}),
                    {version, 932, false, true});
        for (const auto& [path, content] : {std::pair{"packs", packs}, std::pair{"noise", doesNotPack}}) {
            ArchiveStream stream;
            ASSERT_EQ(openArchiveStream(&stream, &reader, path, 1), 0);
            std::string got;
            char buffer[37];
            for (;;) {
                // Each read is followed by a poll that must return 1, so the buffer's bytes are
                // appended only after the poll has completed them.
                uint32_t n = readArchiveStream(&stream, buffer, sizeof buffer);
                EXPECT_EQ(pollArchiveStream(&stream), 1);
                if (n == 0) break;
                got.append(buffer, n);
            }
            EXPECT_EQ(got, content) << path;
            // After the final poll, no deferred read is left pending.
            EXPECT_EQ(stream.pendingRead, 0);
            closeArchiveStream(&stream);
        }
    }
}

TEST_F(StreamTest, SeeksAreClampedToTheFile) {
    openArchive(folderSource("", {textFile("hundred", text(100))}));
    struct Case {
        // As the cases show, origin 0 counts from the start, 1 from the current position and 2
        // from the end; an unknown origin such as 7 counts from the start.
        int32_t start, offset, origin, position;
    } cases[] = {
        {50, 0, 2, 100},  {50, -5, 0, 0}, {50, 110, 0, 100}, {2, -3, 1, 0},  {10, 5, 1, 15},
        {50, -10, 2, 90}, {50, 7, 7, 7},  {50, 20, 2, 100},  {50, INT32_MAX, 1, 100},
        {50, INT32_MIN, 1, 0},
    };
    ArchiveStream stream;
    ASSERT_EQ(openArchiveStream(&stream, &reader, "hundred", 0), 0);
    // Each case first places the stream at start, then seeks. For example, 50 with -10 from the
    // end lands on 90, and 50 plus INT32_MAX from the current position is clamped to 100 rather
    // than wrapping.
    for (const Case& c : cases) {
        seekArchiveStream(&stream, c.start, 0);
        // A seek outside the file still returns 0; only the position is clamped to the range 0
        // through 100.
        EXPECT_EQ(seekArchiveStream(&stream, c.offset, c.origin), 0);
        EXPECT_EQ(tellArchiveStream(&stream), c.position)
            << c.start << " " << c.offset << " " << c.origin;
    }
    closeArchiveStream(&stream);
}

TEST_F(StreamTest, OnlyAReadThatFindsNothingSetsTheEndFlag) {
    openArchive(folderSource("", {textFile("ten", "0123456789"), textFile("empty", "")}));
    ArchiveStream stream;
    ASSERT_EQ(openArchiveStream(&stream, &reader, "ten", 0), 0);
    char buffer[32];
    EXPECT_EQ(readArchiveStream(&stream, buffer, 4), 4u);
    // Asking for 100 bytes with 6 left returns those 6, not an error.
    EXPECT_EQ(readArchiveStream(&stream, buffer, 100), 6u);  // only what remains
    EXPECT_EQ(std::string(buffer, 6), "456789");
    // Reading exactly up to the end does not yet set the end flag.
    EXPECT_EQ(endOfArchiveStream(&stream), 0);
    EXPECT_EQ(readArchiveStream(&stream, buffer, 1), 0u);
    EXPECT_EQ(endOfArchiveStream(&stream), -1);
    // A seek clears the flag again, even one to the end itself.
    seekArchiveStream(&stream, 0, 2);
    EXPECT_EQ(endOfArchiveStream(&stream), 0);
    EXPECT_EQ(tellArchiveStream(&stream), 10);
    closeArchiveStream(&stream);

    ASSERT_EQ(openArchiveStream(&stream, &reader, "empty", 0), 0);
    EXPECT_EQ(readArchiveStream(&stream, buffer, 1), 0u);
    EXPECT_EQ(endOfArchiveStream(&stream), -1);
    seekArchiveStream(&stream, 0, 2);
    EXPECT_EQ(tellArchiveStream(&stream), 0);
    // An empty stream has nothing pending, so a poll reports done.
    EXPECT_EQ(pollArchiveStream(&stream), 1);
    closeArchiveStream(&stream);
}

// An archive that shrinks under an open file gives only the bytes it still
// holds: never key bytes in place of the missing ones, and a read that finds
// none of them ends the file until a seek.
// An archive changed in place holds other bytes where its tables point, or
// none: no stream hands any of them out. A file stored unpacked that is
// open across the change ends at its next read, wherever it seeks to, and
// a packed file does not open after it; deferred reads alike.
TEST_F(StreamTest, AnArchiveChangedInPlaceIsNotReadThroughItsTables) {
    const std::string content = noise(1000), packs = text(1000);
    // The reversal has the same length and the same bytes as the noise, so the rewritten archive
    // can keep the old size.
    std::string reversed(content.rbegin(), content.rend());
    const ArchiveSource tree = folderSource("", {textFile("noise", content), textFile("packs", packs)});
    struct Case {
        const char* what;
        std::function<void(const fs::path& archive, const ArchiveOptions& options)> change;
    } cases[] = {
        {"cut short", [](const fs::path& archive, const ArchiveOptions&) {
             // The last 400 bytes of the archive are dropped.
             fs::resize_file(archive, fs::file_size(archive) - 400);
         }},
        {"written anew at the same size", [&](const fs::path& archive, const ArchiveOptions& options) {
             auto size = fs::file_size(archive);
             writeArchiveFile("test.dat", folderSource("", {textFile("noise", reversed), textFile("packs", packs)}),
                              options);
             // The rewritten archive must keep the old size, so this case differs from the cut one
             // in content alone.
             ASSERT_EQ(fs::file_size(archive), size);
         }},
    };
    // Each change is tried in versions 4 and 5, with and without deferred reads: eight passes,
    // each on a freshly written archive.
    for (uint16_t version : {4, 5}) {
        for (int32_t deferred : {0, 1}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.what << ", version " << version << ", deferred " << deferred);
                closeArchive(&reader);
                const ArchiveOptions options{version, 932, false, true};
                writeArchiveFile("test.dat", tree, options);
                ageFile(folder.path / "test.dat");
                ASSERT_EQ(openArchiveFile(&reader, u"test.dat", nullptr), 0);
                ArchiveStream stream;
                ASSERT_EQ(openArchiveStream(&stream, &reader, "noise", deferred), 0);
                char buffer[1000];
                ASSERT_EQ(readArchiveStream(&stream, buffer, 100), 100u);
                // Completes a deferred read before the buffer is checked.
                pollArchiveStream(&stream);
                EXPECT_EQ(std::string(buffer, 100), content.substr(0, 100));

                c.change(folder.path / "test.dat", options);
                // The buffer is filled with 'x' so that any byte the read writes after the change
                // shows up; only 'x' or zero bytes may remain.
                std::fill(std::begin(buffer), std::end(buffer), 'x');
                EXPECT_EQ(readArchiveStream(&stream, buffer, sizeof buffer), 0u);
                EXPECT_EQ(endOfArchiveStream(&stream), -1);
                EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](char b) { return b == 'x' || b == 0; }));
                // A seek back inside the file does not bring reading back.
                seekArchiveStream(&stream, 300, 0);
                EXPECT_EQ(readArchiveStream(&stream, buffer, 10), 0u);
                closeArchiveStream(&stream);
                ArchiveStream packed;
                // After the change the packed file does not open, whether deferred or not.
                EXPECT_EQ(openArchiveStream(&packed, &reader, "packs", deferred), -1);
            }
        }
    }
}

// Each stream reads through a handle of its own: alternating reads of two
// unpacked files seek each handle once, at its first read, and never again.
TEST_F(StreamTest, StreamsOnOneArchiveKeepTheirOwnPositions) {
    const std::string first = noise(600), second = text(600);
    openArchive(folderSource("", {textFile("first", first), textFile("second", second)}),
                {5, 932, false, false});
    ArchiveStream a, b;
    ASSERT_EQ(openArchiveStream(&a, &reader, "first", 0), 0);
    ASSERT_EQ(openArchiveStream(&b, &reader, "second", 0), 0);
    // The counters are reset after both opens, so only the seeks made by reads are counted.
    resetPlainCalls();
    std::string gotA, gotB;
    char buffer[25];
    // 24 reads of 25 bytes take exactly 600 bytes, the whole of each file, alternating between a
    // and b.
    for (int i = 0; i < 24; ++i) {
        gotA.append(buffer, readArchiveStream(&a, buffer, sizeof buffer));
        gotB.append(buffer, readArchiveStream(&b, buffer, sizeof buffer));
    }
    EXPECT_EQ(gotA, first);
    EXPECT_EQ(gotB, second);
    // One seek per stream, at its first read; alternating reads moved neither handle again.
    EXPECT_EQ(plainCalls.seeks, 2);
    closeArchiveStream(&a);
    closeArchiveStream(&b);
}

TEST_F(StreamTest, OpensThatFailHoldNothing) {
    openArchive(folderSource("", {folderSource("folder", {textFile("inside", "x")}), textFile("file", "x")}));
    // The descriptor count after the failed opens must match the count taken here.
    int descriptors = openDescriptorCount();
    // A folder, a missing file, a file under a missing folder, a file used as a folder and the
    // empty path must each fail with -1.
    for (const char* path : {"folder", "missing", "nowhere\\file", "file\\inside", ""}) {
        ArchiveStream stream;
        EXPECT_EQ(openArchiveStream(&stream, &reader, path, 0), -1) << path;
    }
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

// A packed form that the entry does not vouch for is refused at open, and
// so is one that finds no memory to unpack into.
TEST_F(StreamTest, DamagedPackedFilesAreRefused) {
    const std::string content = text(4000);
    // Written with default options; every case expects this text to have a packed head at its
    // stored start.
    std::vector<uint8_t> sound = writeArchive(folderSource("", {textFile("packed", content)}));
    uint8_t key[archiveKeyLength];
    struct Case {
        const char* what;
        size_t field;  // in the packed form's head
        int32_t change;
        int failAllocation;
    } cases[] = {
        {"bigger unpacked size", packedHeadLayout::unpackedSize, +1, 0},
        {"smaller unpacked size", packedHeadLayout::unpackedSize, -1, 0},
        {"shorter packed size", packedHeadLayout::packedSize, -1, 0},
        {"no memory for the file", packedHeadLayout::unpackedSize, 0, 1},
        {"no memory for the packed form", packedHeadLayout::unpackedSize, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> archive = sound;
        // The image is deciphered so a field of the packed head can be changed in plain bytes,
        // then enciphered again with the same key before it is written.
        decipherWholeArchive(archive, key);
        size_t head = storedStartOf(archive, "packed") + c.field;
        // The change is added as uint32_t, so -1 adds 4294967295, which wraps to one less modulo
        // 2^32.
        storeU32(archive, head, loadU32(archive.data() + head) + uint32_t(c.change));
        encipherWholeArchive(archive, key);
        closeArchive(&reader);
        folder.file("test.dat", archive);
        ASSERT_EQ(openArchiveFile(&reader, u"test.dat", nullptr), 0);

        int descriptors = openDescriptorCount();
        resetPlainCalls();
        // As the cases name them, 1 fails the allocation for the unpacked file, 2 fails the one
        // for the packed form, and 0 fails none.
        plainCalls.failAllocation = c.failAllocation;
        ArchiveStream stream;
        EXPECT_EQ(openArchiveStream(&stream, &reader, "packed", 0), -1);
        // Reset right after the open so later allocations in the loop succeed.
        plainCalls.failAllocation = 0;
        // A refused open must give back any descriptor it took.
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
}

}  // namespace
