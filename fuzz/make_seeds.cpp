// Writes the seed corpora of every fuzz target into the folder given, one
// subfolder per target, from archives and packed forms that the project's
// own writer and packer make.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/sample_archives.h"
#include "tools/archive/packer.h"

namespace fs = std::filesystem;

namespace {

// Seeds are named seed-0, seed-1 and so on in the order they are added; each writer gets its own
// copy, so the numbering starts at 0 in every folder.
struct Corpus {
    fs::path folder;
    int count = 0;
    void add(const std::vector<uint8_t>& bytes) {
        writeWholeFile(folder / ("seed-" + std::to_string(count++)), bytes.data(), bytes.size());
    }
};

// Little-endian, the order FuzzInput::u32 reads.
void putU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// Operations of the archive target's script (see archive_fuzz.cpp).
enum : uint8_t { Load, ChangeAndLoad, Search, Walk, Stream, TableOpen, TableSearch, Steps };

// Reads, seeks, tells, end tests and a poll over a file.
void putStreamSteps(std::vector<uint8_t>& out, bool table) {
    // A step byte of 9 gives 9 % 16 + 1 = 10 steps, and the ten operations below match that count
    // exactly.
    out.push_back(9);
    auto read = [&](uint16_t count) {
        out.push_back(0);
        // Table reads take a block-size byte, and 3 % 16 + 1 makes four-byte blocks, so read(100)
        // asks for 400 bytes; stream reads use one-byte blocks and take no byte here.
        if (table) out.push_back(3);
        out.push_back(uint8_t(count));
        out.push_back(uint8_t(count >> 8));
    };
    read(100);
    // Operation 1 is a seek; 0xFFFFFFF6 is -10 as an int32, and the origin byte 2 counts from the
    // end.
    out.insert(out.end(), {1, 0xF6, 0xFF, 0xFF, 0xFF, 2});  // 10 back from the end
    read(4000);
    out.push_back(3);
    read(1);
    out.push_back(3);
    // A seek of +5 from the current position (origin 1), then a tell (2) and a poll (4).
    out.insert(out.end(), {1, 5, 0, 0, 0, 1, 2, 4});
}

std::vector<uint8_t> archiveScript() {
    std::vector<uint8_t> script;
    script.push_back(Walk);
    script.push_back(Load);
    putText(script, "sound\\cues\\SEI.mp3");
    script.push_back(ChangeAndLoad);
    putText(script, "SOUND");
    putText(script, "n38.mp3");
    script.push_back(Search);
    putText(script, "sound\\*.mp3");
    // The step byte for Search, which the target takes modulo 32.
    script.push_back(5);
    for (const char* name : {"readme.txt", "sound/n38.mp3"}) {
        script.push_back(Stream);
        putText(script, name);
        // A flags byte of 0 has bit 0 clear, so the stream is opened synchronously and its open is
        // checked against the whole-file load.
        script.push_back(0);
        putStreamSteps(script, false);
        script.push_back(TableOpen);
        putText(script, name);
        script.push_back(0);
        putStreamSteps(script, true);
    }
    script.push_back(TableSearch);
    putText(script, "*");
    script.push_back(9);
    script.push_back(Steps);
    // 3 % 4 + 1 asks for four directory changes; the three texts below are followed by a fourth
    // read past the end of the input, which comes back empty.
    script.push_back(3);
    putText(script, "sound\\cues");
    putText(script, "..");
    putText(script, "\\");
    return script;
}

// Six versions, three code pages, one second-key archive and one unpacked archive make 11
// variants, each written twice, for 22 seeds.
void writeArchiveSeeds(Corpus corpus) {
    std::vector<ArchiveOptions> variants;
    for (uint16_t version = 0; version <= 5; ++version) {
        ArchiveOptions options;
        options.version = version;
        variants.push_back(options);
    }
    for (uint32_t codePage : {936u, 949u, 950u}) {
        ArchiveOptions options;
        options.codePage = codePage;
        variants.push_back(options);
    }
    ArchiveOptions second;
    second.secondKey = true;
    second.version = 4;
    variants.push_back(second);
    ArchiveOptions whole;
    whole.pack = false;
    variants.push_back(whole);
    std::vector<uint8_t> script = archiveScript();
    for (const ArchiveOptions& options : variants) {
        // Each archive as written, and with its header and tables given
        // deciphered (flag bits in the length).
        for (bool plain : {false, true}) {
            std::vector<uint8_t> archive = sampleArchive(options);
            uint32_t length = uint32_t(archive.size());
            if (plain) {
                // Called here with false, while the target calls the same function with true when
                // bit 31 of the length is set; bit 30 selects the second key in both calls.
                keyHeaderAndTables(archive.data(), archive.size(), false, options.secondKey);
                length |= 0x80000000 | (options.secondKey ? 0x40000000 : 0);
            }
            std::vector<uint8_t> seed;
            putU32(seed, length);
            seed.insert(seed.end(), archive.begin(), archive.end());
            seed.insert(seed.end(), script.begin(), script.end());
            corpus.add(seed);
        }
    }
}

void writePackSeeds(Corpus unpack, Corpus pack) {
    for (const std::vector<uint8_t>& content : sampleContents()) {
        // An unpack seed is the content's size as a u32 followed by the packed bytes; a pack seed
        // is one byte, the size modulo 6, followed by the raw content.
        std::vector<uint8_t> packed = packData(content.data(), content.size());
        std::vector<uint8_t> seed;
        putU32(seed, uint32_t(content.size()));
        seed.insert(seed.end(), packed.begin(), packed.end());
        unpack.add(seed);
        std::vector<uint8_t> raw{uint8_t(content.size() % 6)};
        raw.insert(raw.end(), content.begin(), content.end());
        pack.add(raw);
    }
}

// A flags byte, then each UTF-16 unit written low byte first.
std::vector<uint8_t> wideSeed(uint8_t flags, const std::u16string& path) {
    std::vector<uint8_t> seed{flags};
    for (char16_t unit : path) {
        seed.push_back(uint8_t(unit));
        seed.push_back(uint8_t(unit >> 8));
    }
    return seed;
}

void writeTextSeeds(Corpus resolve, Corpus wildcard) {
    for (const char16_t* path : {u"data\\map.png", u"DATA\\SOUND\\CUES\\sei.mp3", u"./data/../data/sound/n38.mp3",
                                 u"SUB\\DEEP\\sound\\*", u"SUB\\PLAIN\\note.txt", u"SUB\\PLAIN\\*.TXT",
                                 u"DATA\\城.png", u"Z:\\tmp\\..\\data\\readme.txt", u"\\\\server\\share\\x",
                                 u"data\\sound\\cues\\deep\\城.png", u"DATA\\*"}) {
        resolve.add(wideSeed(0, path));
    }
    std::vector<uint8_t> narrow{1};
    for (char c : std::string("SUB\\DEEP\\sound\\cues\\sei.mp3")) narrow.push_back(uint8_t(c));
    resolve.add(narrow);
    std::vector<uint8_t> extension{2, 3, 'D', 'X', 'A'};
    // The explicit length of 16 keeps the embedded zero bytes, which would otherwise end the
    // literal at its first zero; the bytes read as "data\map" in UTF-16 little-endian.
    for (char c : std::string("d\0a\0t\0a\0\\\0m\0a\0p\0", 16)) extension.push_back(uint8_t(c));
    resolve.add(extension);

    const std::vector<std::string> pairs[] = {
        {"MAP.PNG", "*.PNG"}, {"N38.MP3", "N??.MP3"}, {"README.TXT", "*"}, {"\x8F\xE9.PNG", "\x8F*.PNG"},
        {"A*B", "A*B"}, {"SEI_GE_SUI01.MP3", "SEI*01*"}, {"\x81\\X", "\x81\\*"},
    };
    for (uint8_t codePage = 0; codePage < 6; ++codePage) {
        for (const std::vector<std::string>& pair : pairs) {
            // A code-page byte from 0 to 5, the name, a zero separator, then the pattern; seven
            // pairs under six code pages make 42 seeds.
            std::vector<uint8_t> seed{codePage};
            seed.insert(seed.end(), pair[0].begin(), pair[0].end());
            seed.push_back(0);
            seed.insert(seed.end(), pair[1].begin(), pair[1].end());
            wildcard.add(seed);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 for a wrong argument count; the target subfolders are created by
    // writeWholeFile as the first seed of each is written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    writeArchiveSeeds({root / "archive"});
    writePackSeeds({root / "unpack"}, {root / "pack"});
    writeTextSeeds({root / "resolve"}, {root / "wildcard"});
    return 0;
}
