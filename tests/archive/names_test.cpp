// Names through the writer, the archive tool and the reader's file layer:
// every code page round trips, the writer refuses each name that no path
// would find again, and whatever it accepts is found again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "archive/internal.h"
#include "tests/archive/drive_folder.h"

namespace {

namespace fs = std::filesystem;

std::string inCodePage(const std::u16string& name, uint32_t codePage) {
    std::string bytes;
    EXPECT_TRUE(toCodePage(name, codePage, &bytes)) << codePage;
    return bytes;
}

// A source tree from wide paths (backslashes between folders), each file
// holding its own path as content.
ArchiveSource treeOf(const std::vector<std::u16string>& paths, uint32_t codePage) {
    ArchiveSource root = folderSource("", {});
    for (const std::u16string& path : paths) {
        ArchiveSource* folder = &root;
        size_t start = 0;
        for (size_t end; (end = path.find(u'\\', start)) != std::u16string::npos; start = end + 1) {
            std::string name = inCodePage(path.substr(start, end - start), codePage);
            auto found = std::find_if(folder->children.begin(), folder->children.end(),
                                      [&](const ArchiveSource& child) { return child.isDirectory && child.name == name; });
            if (found == folder->children.end()) {
                folder->children.push_back(folderSource(name, {}));
                found = folder->children.end() - 1;
            }
            folder = &*found;
        }
        std::string content(reinterpret_cast<const char*>(path.data()), path.size() * sizeof(char16_t));
        folder->children.push_back(fileSource(inCodePage(path.substr(start), codePage), bytesOf(content)));
    }
    return root;
}

std::u16string upperAsciiPath(std::u16string path) {
    for (char16_t& unit : path) unit = upperAscii(unit);
    return path;
}

std::vector<std::u16string> namesListed(const std::u16string& pattern) {
    std::vector<std::u16string> names;
    FoundFileInfo found;
    intptr_t search = fsFindFirst(pattern.c_str(), &found);
    if (search == -1) return names;
    do {
        names.push_back(found.fileName);
    } while (fsFindNext(search, &found) == 0);
    fsFindClose(search);
    return names;
}

std::string contentOf(const std::u16string& path) {
    return std::string(reinterpret_cast<const char*>(path.data()), path.size() * sizeof(char16_t));
}

class NamesTest : public DriveFolderTest {
protected:
    // data.dat of the tree, with the module forgetting any archive it held
    // under that name.
    void writeData(const ArchiveSource& tree, uint32_t codePage) {
        resetArchiveModule();
        setArchiveExtension(u"dat");
        writeArchiveFile("data.dat", tree, {5, codePage, false, true});
    }

    // Every path opens through the file table, with ASCII letters in the
    // case given and in upper case, and is found under the name it was
    // written with by a search of its folder and by a search of its path.
    void expectFoundAgain(const std::vector<std::u16string>& paths, const std::string& what) {
        for (const std::u16string& path : paths) {
            for (const std::u16string& asked : {path, upperAsciiPath(path)}) {
                EXPECT_EQ(readThroughTable(u"data\\" + asked), contentOf(path))
                    << what << ": " << fs::path(asked).string();
            }
            size_t split = path.find_last_of(u'\\');
            std::u16string folder = split == std::u16string::npos ? u"" : u"\\" + path.substr(0, split);
            std::u16string name = path.substr(split == std::u16string::npos ? 0 : split + 1);
            for (const std::u16string& pattern : {u"data" + folder + u"\\*", u"data\\" + path}) {
                std::vector<std::u16string> listed = namesListed(pattern);
                EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end())
                    << what << ": " << fs::path(pattern).string();
            }
        }
    }
};

// Names the writer refuses, each with why and where; the archive tool says
// the same, with the folder it packs.
TEST_F(NamesTest, TheWriterRefusesNamesThatNoPathFindsAgain) {
    auto file = [](uint32_t codePage, const std::u16string& name) {
        return fileSource(inCodePage(name, codePage), bytesOf("x"));
    };
    auto folderNamed = [](uint32_t codePage, const std::u16string& name, std::vector<ArchiveSource> children) {
        return folderSource(inCodePage(name, codePage), std::move(children));
    };
    struct Refusal {
        uint32_t codePage;
        ArchiveSource tree;
        std::string problem;
    } refusals[] = {
        {932, folderSource("", {file(932, u"map.png"), file(932, u"MAP.png")}),
         "two entries named alike (case does not count): map.png and MAP.png"},
        {932, folderSource("", {folderNamed(932, u"ソ表", {folderNamed(932, u"a", {}), folderNamed(932, u"A", {})})}),
         "two entries named alike (case does not count): ソ表/a and ソ表/A"},
        {932, folderSource("", {folderNamed(932, u"sub", {file(932, u"Deeper"), folderNamed(932, u"deeper", {})})}),
         "a file and a folder of the same name below the root (the folder hides the file): sub/Deeper and "
         "sub/deeper"},
        // € is the single byte 0x80 in 936, which the lookup takes for a
        // lead byte: it takes the letter (which a path upper-cases) or the
        // separator behind it along.
        {936, folderSource("", {file(936, u"€a")}), "no path finds this name in code page 936: €a"},
        {936, folderSource("", {folderNamed(936, u"秦", {folderNamed(936, u"€", {file(936, u"x")})})}),
         "no path finds this name in code page 936: 秦/€"},
        {932, folderSource("", {file(932, u"a\\b")}), "name holds a separator or a zero byte: a\\b"},
        {932, folderSource("", {file(932, u"a:b")}), "name holds a separator or a colon: a:b"},
        {1252, folderSource("", {folderNamed(1252, u"x", {file(1252, u"a/b")})}),
         "name holds a separator or a zero byte: x/a/b"},
        {932, folderSource("", {file(932, u"..")}), "unusable name: .."},
        {932, folderSource("", {fileSource(std::string(1024, 'n'), {})}), "name longer than 1023 bytes"},
        {932, folderSource("", {fileSource("ok", {}), fileSource("\x81", {})}),
         "name is no text in code page 932: \xEF\xBF\xBD"},
        {37, folderSource("", {file(932, u"x")}), "the reader cannot serve names in code page 37"},
        {1200, folderSource("", {}), "the reader cannot serve names in code page 1200"},
    };
    for (const Refusal& refusal : refusals) {
        std::vector<uint8_t> archive;
        std::string problem = buildArchive(refusal.tree, {5, refusal.codePage, false, true}, &archive);
        EXPECT_EQ(problem.substr(0, refusal.problem.size()), refusal.problem);
    }

    writePlain("in/sub/Deeper", "file");
    writePlain("in/sub/deeper/x", "x");
    std::string command = std::string(ARCHIVE_TOOL) + " pack in data.dat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_NE(WEXITSTATUS(pclose(pipe)), 0);
    EXPECT_EQ(output,
              "archive-tool: in: a file and a folder of the same name below the root (the folder hides the "
              "file): sub/Deeper and sub/deeper\n");
    EXPECT_FALSE(fs::exists(folder.path / "data.dat"));
}

// Names that may look alike but that a path tells apart, in the code pages
// where they are close calls.
TEST_F(NamesTest, WhatTheWriterAcceptsIsFoundAgain) {
    struct Accepted {
        uint32_t codePage;
        std::vector<std::u16string> paths;
    } cases[] = {
        // In the root, a file and a folder may share a name: a path without
        // a separator looks for the file.
        {932, {u"Deeper", u"deeper\\x"}},
        {932, {u"ソ表\\表ソ", u"ｱa\\ｱb"}},  // 0x5C second bytes; half-width kana are single bytes
        {936, {u"€A", u"€.txt", u"国\\€", u"b\\a€"}},
        {950, {u"許功\\功許"}},
        {1252, {u"été", u"ÉTÉ", u"Été\\ça", u"Été\\Ça"}},  // other letters keep their case
        {65001, {u"七雄\\été", u"ÉTÉ"}},
    };
    for (const Accepted& c : cases) {
        std::string what = std::to_string(c.codePage);
        ArchiveSource tree = treeOf(c.paths, c.codePage);
        std::vector<uint8_t> archive;
        ASSERT_EQ(buildArchive(tree, {5, c.codePage, false, true}, &archive), "") << what;
        writeData(tree, c.codePage);
        expectFoundAgain(c.paths, what);
    }
}

// Random trees of names close to each other: every tree the writer accepts
// is served whole through the file table.
TEST_F(NamesTest, EveryAcceptedTreeIsFoundAgain) {
    struct Alphabet {
        uint32_t codePage;
        std::u16string letters;
    } alphabets[] = {
        {932, u"aAbソ表ｱ地."}, {936, u"aAb€国統."}, {949, u"aAb지쟠."}, {950, u"aAb許語."},
        {54936, u"aAb€統À."},  {1252, u"aAbéÉ."},    {1255, u"aAbשם."},   {1258, u"aAbỹệ."},
    };
    std::mt19937 random(2026);
    for (const Alphabet& alphabet : alphabets) {
        int accepted = 0, refused = 0;
        for (int round = 0; round < 40; ++round) {
            std::vector<std::u16string> paths;
            int count = 1 + int(random() % 5);
            for (int i = 0; i < count; ++i) {
                std::u16string path;
                int depth = int(random() % 3);
                for (int level = 0; level <= depth; ++level) {
                    if (level != 0) path += u'\\';
                    int length = 1 + int(random() % 3);
                    for (int k = 0; k < length; ++k) path += alphabet.letters[random() % alphabet.letters.size()];
                }
                if (path != u"." && path.find(u"\\.\\") == std::u16string::npos) paths.push_back(path);
            }
            ArchiveSource tree = treeOf(paths, alphabet.codePage);
            std::vector<uint8_t> archive;
            if (!buildArchive(tree, {5, alphabet.codePage, false, true}, &archive).empty()) {
                ++refused;
                continue;
            }
            ++accepted;
            writeData(tree, alphabet.codePage);
            expectFoundAgain(paths, std::to_string(alphabet.codePage));
        }
        EXPECT_GT(accepted, 5) << alphabet.codePage;
        EXPECT_GT(refused, 0) << alphabet.codePage;
    }
}

// Two-byte characters whose second byte is a lower-case ASCII letter: the
// search upper-cases its folder and name by the archive's lead-byte rule, as
// the lookup does, so that a search finds every name that an open finds.
TEST_F(NamesTest, SearchesFindTwoByteNamesWhoseSecondByteIsALetter) {
    struct Case {
        uint32_t codePage;
        std::u16string word;
    } cases[] = {
        {932, u"地"},      // 0x92 0x6E
        {936, u"統"},      // 0xBD 0x79
        {949, u"쟠"},      // 0xA0 0x63
        {950, u"語"},      // 0xBB 0x79
        {54936, u"統À"},  // and a four-byte character, 0x81 0x30 0x86 0x38
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.codePage);
        const std::u16string& w = c.word;
        std::vector<std::u16string> paths = {w + u"\\a.txt", w + u".txt", u"sub\\x" + w + u"\\" + w};
        writeData(treeOf(paths, c.codePage), c.codePage);
        expectFoundAgain(paths, what);
        struct Search {
            std::u16string pattern;
            std::vector<std::u16string> names;
        } searches[] = {
            {u"data\\" + w + u"\\*", {u".", u"..", u"a.txt"}},
            {u"data\\" + w + u"\\A.TXT", {u"a.txt"}},
            {u"data\\" + w + u".TXT", {w + u".txt"}},
            {u"data\\" + w + u"*", {w + u".txt"}},  // a star takes at least one byte
            {u"data\\*.txt", {w + u".txt"}},
            {u"data\\SUB\\X" + w + u"\\*", {u".", u"..", w}},
            {u"data\\sub\\x" + w + u"\\" + w, {w}},
            {u"data\\sub\\?" + w, {u"x" + w}},
        };
        for (const Search& search : searches) {
            EXPECT_EQ(namesListed(search.pattern), search.names) << what << ": " << fs::path(search.pattern).string();
        }
    }
}

// The archive tool's list of the archive: each path, a folder's with a
// slash behind it.
std::vector<std::string> toolList(const fs::path& archive) {
    std::string command = std::string(ARCHIVE_TOOL) + " list '" + archive.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0) << command;
    std::vector<std::string> paths;
    constexpr size_t nameColumn = 36;
    size_t start = output.find('\n');  // the header line
    for (size_t end; start != std::string::npos && (end = output.find('\n', start + 1)) != std::string::npos;
         start = end) {
        paths.push_back(output.substr(start + 1 + nameColumn, end - start - 1 - nameColumn));
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The tool packs a folder of names in each code page (ASCII names and the
// code page's own letters), and the reader serves them back from the
// archive file and from the archive held in memory; the tool lists them
// all. Contents and names are compared with the files packed.
TEST_F(NamesTest, TheToolRoundTripsEveryCodePage) {
    struct Case {
        uint32_t codePage;
        std::vector<std::u16string> paths;
    } cases[] = {
        {932, {u"Title.png", u"ソ表\\地図.png", u"ソ表\\sub\\Log.txt"}},
        {936, {u"Title.png", u"秦国\\地图.png", u"秦国\\€.txt", u"統\\a.txt", u"統.txt"}},
        {949, {u"Title.png", u"지도\\그림.png", u"쟠\\a.txt", u"쟠.txt"}},
        {950, {u"Title.png", u"許功\\地圖.png", u"語\\a.txt", u"語.txt"}},
        {54936, {u"Title.png", u"統À\\a.txt", u"統À.txt"}},
        {1252, {u"Title.png", u"Été\\café.txt", u"Été\\Ñandú\\über.txt"}},
        // Their decoders hold each letter back to see whether a combining
        // mark follows: names ending in a letter, and in a combining mark.
        {1258, {u"xyz", u"Việt\\Mỹ", u"Việt\\Mỹ.txt", u"Hà Nội\\Hà"}},
        {1255, {u"שלום", u"ספר\\מים", u"ספר\\מים.txt", u"ספר\\\uFB31"}},  // bet with a dagesh
    };
    for (const Case& c : cases) {
        std::string what = std::to_string(c.codePage);
        fs::remove_all(folder.path / "in");
        for (const std::u16string& path : c.paths) {
            std::u16string slashed = path;
            std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
            folder.file("in/" + fs::path(slashed).string(), bytesOf(contentOf(path)));
        }
        std::string command = std::string(ARCHIVE_TOOL) + " pack in data.dat --codepage " + what;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;

        // From the file, through the file table.
        resetArchiveModule();
        setArchiveExtension(u"dat");
        expectFoundAgain(c.paths, what + " file");
        std::vector<std::string> listed;
        for (const std::u16string& path : c.paths) {
            std::u16string slashed = path;
            std::replace(slashed.begin(), slashed.end(), u'\\', u'/');
            for (size_t split = 0; (split = slashed.find(u'/', split)) != std::u16string::npos; ++split) {
                listed.push_back(fs::path(slashed.substr(0, split)).string() + "/");
            }
            listed.push_back(fs::path(slashed).string());
        }
        std::sort(listed.begin(), listed.end());
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        EXPECT_EQ(toolList(folder.path / "data.dat"), listed) << what;

        // From memory, by the in-archive paths that the file layer makes.
        std::ifstream in(folder.path / "data.dat", std::ios::binary);
        std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ArchiveReader reader{};
        ASSERT_EQ(openArchiveImage(&reader, image.data(), uint32_t(image.size()), nullptr), 0) << what;
        EXPECT_EQ(reader.header.codePage, c.codePage);
        for (const std::u16string& path : c.paths) {
            char inArchive[inArchivePathSize];
            ASSERT_TRUE(toInArchivePath(c.codePage, upperAsciiPath(path).c_str(), inArchive, sizeof inArchive));
            EXPECT_EQ(readArchivedFile(&reader, inArchive), contentOf(path)) << what << " image";
        }
        closeArchive(&reader);
    }
}

}  // namespace
