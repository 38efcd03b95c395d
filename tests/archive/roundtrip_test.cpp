// Round trips: what the writer and the archive tool pack, the reader gives
// back exactly, for every version, packed or not, both keys, the four code
// pages and nested folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

namespace {

// Every file of a source tree with its path, folders joined by backslashes.
void collectFiles(const ArchiveSource& folder, const std::string& prefix,
                  std::vector<std::pair<std::string, const ArchiveSource*>>& files) {
    // Walks the children depth first, so each file's path carries every folder above it; the
    // root's own name is never added, because each call prefixes only its children's names.
    for (const ArchiveSource& child : folder.children) {
        if (child.isDirectory) {
            // A folder adds its name and a backslash to the prefix, so x.txt inside Sub under the
            // root is listed as Sub\x.txt.
            collectFiles(child, prefix + child.name + "\\", files);
        } else {
            // Stores a pointer into the tree, which stays valid only while that tree is alive and
            // unchanged.
            files.push_back({prefix + child.name, &child});
        }
    }
}

// Checks that the reader gives back every file of the tree byte for byte and with its last write
// time; what labels each failure together with the file's path.
void expectServesTree(ArchiveReader* reader, const ArchiveSource& tree, const std::string& what) {
    std::vector<std::pair<std::string, const ArchiveSource*>> files;
    collectFiles(tree, "", files);
    for (const auto& [path, source] : files) {
        // Content is compared as strings, so a wrong length and a wrong byte both fail here.
        EXPECT_EQ(readArchivedFile(reader, path), std::string(source->content.begin(), source->content.end()))
            << what << ": " << path;
        // The entry is found by the same backslash path used for reading, so the time checked is
        // the one stored for that file.
        ArchiveFileEntry entry = loadFileEntry(reader, findFileEntry(reader, path.c_str()));
        EXPECT_EQ(entry.lastWriteTime, source->lastWriteTime) << what << ": " << path;
    }
}

TEST(RoundTrip, EveryVersionPackedOrNotUnderBothKeys) {
    ArchiveSource tree = sampleTree();
    TemporaryFolder folder;
    // Versions 0 through 5, each unpacked and packed, under each key: 24 archives, each checked
    // once opened from a file and once from memory.
    for (uint16_t version = 0; version <= 5; ++version) {
        for (bool pack : {false, true}) {
            for (bool secondKey : {false, true}) {
                std::string what = "version " + std::to_string(version) + (pack ? " packed" : "") +
                                   (secondKey ? " second key" : "");
                // The options give, in the order the label above spells out, the version, code
                // page 932, the second key and packing.
                std::vector<uint8_t> archive = writeArchive(tree, {version, 932, secondKey, pack});
                ArchiveReader reader;
                // Each fresh reader is cleared before its first open.
                clearArchiveReader(&reader);
                // Every pass writes to the same data.dat, replacing the previous archive.
                auto path = folder.file("data.dat", archive);
                ASSERT_EQ(openArchiveFile(&reader, path.u16string().c_str(), nullptr), 0) << what;
                bool anyPacked = isPackedEntry(loadFileEntry(&reader, findFileEntry(&reader, "readme.txt")));
                // Asking for packing packs readme.txt only from version 2 on; versions 0 and 1
                // store it as is even when packing is asked for.
                EXPECT_EQ(anyPacked, pack && version >= 2) << what;
                // map.png is expected stored in every version, whether packing is asked for or
                // not.
                EXPECT_FALSE(isPackedEntry(loadFileEntry(&reader, findFileEntry(&reader, "map.png")))) << what;
                expectServesTree(&reader, tree, what);
                // The file-backed archive is closed before the same reader opens the identical
                // bytes as an in-memory image.
                closeArchive(&reader);

                // The image is read straight from the vector, whose size is passed as 32 bits.
                ASSERT_EQ(openArchiveImage(&reader, archive.data(), uint32_t(archive.size()), nullptr), 0);
                expectServesTree(&reader, tree, what + " image");
                closeArchive(&reader);
            }
        }
    }
}

// Each case names a folder and a file in one code page; the tree is written at version 5, packed,
// and must serve every file back under its converted path.
TEST(RoundTrip, NamesInEachCodePage) {
    struct Case {
        uint32_t codePage;
        std::u16string folder, file;
    };
    Case cases[] = {
        {932, u"ソ表", u"地図.png"},   // second bytes 0x5C
        {936, u"秦国", u"地图.png"},  // 国 ends in 0xFA, a Shift-JIS lead byte
        {949, u"지도", u"그림.png"},
        {950, u"許功", u"地圖.png"},   // second bytes 0x5C in Big5
    };
    for (const Case& c : cases) {
        std::string folderName, fileName;
        // The test stops if a name cannot be converted, since the tree below is built from the
        // converted bytes.
        ASSERT_TRUE(toCodePage(c.folder, c.codePage, &folderName)) << c.codePage;
        ASSERT_TRUE(toCodePage(c.file, c.codePage, &fileName)) << c.codePage;
        // Names are stored as code page bytes, so the paths read back are those same bytes joined
        // by backslashes, as collectFiles builds them.
        ArchiveSource tree = folderSource("", {folderSource(folderName, {
            fileSource(fileName, bytesOf("picture in " + std::to_string(c.codePage))),
            folderSource("Sub", {fileSource("x.txt", bytesOf("deep"))}),
        })});
        std::vector<uint8_t> image = writeArchive(tree, {5, c.codePage, false, true});
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
        expectServesTree(&reader, tree, std::to_string(c.codePage));
        closeArchive(&reader);
    }
}

// Builds a tree on disk and packs it with the archive tool under four option sets, then reads
// files back by paths that differ in case or separator from the names on disk.
TEST(RoundTrip, TheToolPacksAFolderTree) {
    TemporaryFolder folder;
    std::string text;
    // 400 lines whose year runs from 356 down to 221 and then starts over, giving a long text of
    // repeating lines.
    for (int i = 0; i < 400; ++i) text += "紀元前" + std::to_string(356 - i % 136) + "年 秦が魏を攻めました。\n";
    // The tree mirrors what is written to disk below; only the contents of title.png and log.txt
    // are read back from it.
    ArchiveSource tree = folderSource("", {
        fileSource("title.png", bytesOf(std::string(4096, '\x7F') + "end")),
        folderSource("ソ表", {fileSource("log.txt", bytesOf(text)), fileSource("empty", {})}),
        folderSource("a", {folderSource("b", {folderSource("c", {fileSource("deep.bin", bytesOf("deep"))})})}),
    });
    // Files go under in/, the folder the tool packs; empty is written with no bytes.
    folder.file("in/title.png", tree.children[0].content);
    folder.file("in/ソ表/log.txt", tree.children[1].children[0].content);
    folder.file("in/ソ表/empty", {});
    folder.file("in/a/b/c/deep.bin", bytesOf("deep"));
    // The first option set is empty, so the tool's defaults are checked too; each run overwrites
    // data.dat.
    for (const char* options : {"", " --version 0", " --version 3 --second-key", " --version 4 --codepage 932"}) {
        // Each path is wrapped in single quotes for the shell, so it reaches the tool as one
        // argument.
        std::string command = std::string(ARCHIVE_TOOL) + " pack '" + (folder.path / "in").string() + "' '" +
                              (folder.path / "data.dat").string() + "'" + options;
        // std::system gives 0 only when the command ran and exited with status 0; anything else
        // stops the test and prints the command.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ArchiveReader reader;
        clearArchiveReader(&reader);
        ASSERT_EQ(openArchiveFile(&reader, (folder.path / "data.dat").u16string().c_str(), nullptr), 0);
        std::string logPath;
        // The lookup path differs from the name on disk in case and uses a backslash; it is
        // converted to code page 932 bytes before reading.
        ASSERT_TRUE(toCodePage(u"ソ表\\LOG.TXT", 932, &logPath));
        EXPECT_EQ(readArchivedFile(&reader, logPath), text) << options;
        // Title.PNG differs from title.png only in case and must still be found.
        EXPECT_EQ(readArchivedFile(&reader, "Title.PNG"), std::string(4096, '\x7F') + "end") << options;
        // Forward slashes are accepted as separators here too.
        EXPECT_EQ(readArchivedFile(&reader, "a/b/c/deep.bin"), "deep") << options;
        ArchiveFileEntry entry = loadFileEntry(&reader, findFileEntry(&reader, "title.png"));
        EXPECT_GT(entry.lastWriteTime, 116444736000000000u) << options;  // after 1970
        closeArchive(&reader);
    }
}

// Files are streamed from the folder into the archive one at a time: many
// small ones in many folders, and large ones on either side of the packer's
// first-piece check, stored when packing does not pay and packed when it does.
TEST(RoundTrip, TheToolStreamsManyFilesAndStoresWhatDoesNotPack) {
    TemporaryFolder folder;
    // A fixed seed makes the noise and the text the same on every run.
    std::mt19937 random(3);
    auto noise = [&](size_t count) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& byte : bytes) byte = uint8_t(random());
        return bytes;
    };
    std::vector<uint8_t> text;
    // 3 << 20 is 3145728 bytes of lines.
    while (text.size() < (3 << 20)) {
        std::string line = "year " + std::to_string(random() % 5000) + ": Qin takes " +
                           std::to_string(random() % 90) + " towns from Zhao\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    struct Large {
        const char* name;
        std::vector<uint8_t> bytes;
        bool packed;
    } large[] = {
        {"noise.bin", noise(3 << 20), false},
        {"small-noise.bin", noise(200000), false},
        {"text.txt", text, true},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> small;
    // 600 small files spread over folders f0 to f11 by i % 12. Every third holds i random bytes
    // and the rest i * 7 copies of byte i, so i = 4 gives f4/file4 with 28 bytes of value 4, and i
    // = 0 gives an empty file.
    for (int i = 0; i < 600; ++i) {
        std::string path = "f" + std::to_string(i % 12) + "/file" + std::to_string(i);
        std::vector<uint8_t> bytes = i % 3 == 0 ? noise(size_t(i)) : std::vector<uint8_t>(size_t(i * 7), uint8_t(i));
        small.push_back({path, bytes});
        folder.file("in/" + path, bytes);
    }
    for (const Large& file : large) folder.file(std::string("in/") + file.name, file.bytes);
    std::string archivePath = (folder.path / "data.dat").string();
    std::string command = std::string(ARCHIVE_TOOL) + " pack '" + (folder.path / "in").string() + "' '" +
                          archivePath + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    std::ifstream in(archivePath, std::ios::binary);
    // The whole archive file is read into memory so it can be opened as an image.
    std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ArchiveReader reader;
    clearArchiveReader(&reader);
    // A version 5 image is refused when a file's bytes lie in the tables.
    ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0);
    for (const Large& file : large) {
        EXPECT_EQ(readArchivedFile(&reader, file.name), std::string(file.bytes.begin(), file.bytes.end()))
            << file.name;
        ArchiveFileEntry entry = loadFileEntry(&reader, findFileEntry(&reader, file.name));
        // Each large file must be stored or packed as its flag says.
        EXPECT_EQ(isPackedEntry(entry), file.packed) << file.name;
        if (file.packed) {
            // A packed file must take less than half its size, so the 3 MiB text must pack below
            // about 1.5 MiB.
            EXPECT_LT(entry.packedSize, file.bytes.size() / 2) << file.name;
        }
    }
    for (const auto& [path, bytes] : small) {
        // Small files are read back by their slash-separated paths.
        EXPECT_EQ(readArchivedFile(&reader, path), std::string(bytes.begin(), bytes.end())) << path;
    }
    closeArchive(&reader);
}

// Bytes this process has read from files so far.
uint64_t bytesRead() {
    // Reads the Linux per-process counters, where rchar counts every byte this process passed
    // through read calls, from any file.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    // Returns 0 when the counter file or its rchar line cannot be read.
    return 0;
}

// Each file is read once as it is packed or stored: one that does not pack
// is stored from the piece that told so and the rest read on, one that packs
// is packed as it is read. The archive serves every byte of the files.
TEST(RoundTrip, EachFileIsReadOnce) {
    TemporaryFolder folder;
    // Seed 8 fixes the noise and text bytes.
    std::mt19937 random(8);
    std::vector<uint8_t> noise(3 << 20), text;
    for (uint8_t& byte : noise) byte = uint8_t(random());
    while (text.size() < (3 << 20)) {
        std::string line = "year " + std::to_string(random() % 5000) + ": Wei cedes " + std::to_string(random() % 90) +
                            " towns\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    // noise.bin is expected stored, text.txt packed and the five-byte small.txt stored.
    struct Stored {
        const char* name;
        std::vector<uint8_t> bytes;
        bool packed;
    } files[] = {{"noise.bin", noise, false}, {"text.txt", text, true}, {"small.txt", bytesOf("small"), false}};
    ArchiveSource root = folderSource("", {});
    uint64_t total = 0;
    for (const Stored& file : files) {
        // Each source carries no bytes of its own but a path on disk, so buildArchive has to read
        // the file to fill the archive.
        ArchiveSource source = fileSource(file.name, {});
        source.path = folder.file(file.name, file.bytes).string();
        root.children.push_back(source);
        // total is the sum of the three file sizes, the least the build must read.
        total += file.bytes.size();
    }
    std::vector<uint8_t> archive;
    uint64_t before = bytesRead();
    // buildArchive returns an empty string on success; the options are all defaults.
    ASSERT_EQ(buildArchive(root, {}, &archive), "");
    uint64_t read = bytesRead() - before;
    // Every byte of every file must be read at least once.
    EXPECT_GE(read, total);
    // The 64 KiB of slack allows for other reads, which rchar also counts, but not for a second
    // pass over either 3 MiB file.
    EXPECT_LT(read, total + 65536);

    ArchiveReader reader;
    clearArchiveReader(&reader);
    ASSERT_EQ(openArchiveImage(&reader, archive.data(), uint32_t(archive.size()), nullptr), 0);
    for (const Stored& file : files) {
        EXPECT_EQ(readArchivedFile(&reader, file.name), std::string(file.bytes.begin(), file.bytes.end())) << file.name;
        EXPECT_EQ(isPackedEntry(loadFileEntry(&reader, findFileEntry(&reader, file.name))), file.packed) << file.name;
    }
    closeArchive(&reader);
}

}  // namespace
