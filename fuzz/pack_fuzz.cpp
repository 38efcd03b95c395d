// Any bytes packed by the project's packer unpack to the same bytes, also
// with tables kept from every input before (as an archive's files are
// packed), and an archive the writer makes of them serves them back from a
// memory image, which comes back byte for byte when closed.
#include <cstring>
#include <memory>

#include "archive/internal.h"
#include "fuzz/fuzz_input.h"
#include "tools/archive/packer.h"
#include "tools/archive/writer.h"

namespace {

void checkPackedForm(const uint8_t* data, size_t size) {
    std::vector<uint8_t> packed = packData(data, size);
    PackedData head{};
    fuzzCheck(readPackedHead(packed.data(), packed.size(), &head) == 0, "the packed form has a head");
    fuzzCheck(head.unpackedSize == size, "the head holds the input's size");
    fuzzCheck(head.packedSize == packed.size(), "the head holds the form's size");
    fuzzCheck(head.escapeByte == rarestByte(data, size), "the escape is the rarest byte");

    std::unique_ptr<uint8_t[]> target(new uint8_t[size]);
    fuzzCheck(unpackData(packed.data(), packed.size(), target.get(), size) == int32_t(size),
              "the packed form unpacks");
    fuzzCheck(size == 0 || std::memcmp(target.get(), data, size) == 0, "unpacking gives the input back");

    // Tables kept from all inputs so far, whose positions run on until they
    // run out and start over, against fresh ones of the same size (small,
    // as most inputs here are).
    static PackTables kept;
    PackTables fresh;
    kept.largestInput = fresh.largestInput = 4096;
    auto packWith = [&](PackTables& tables) {
        std::vector<uint8_t> form(packedHeadSize);
        size_t taken = 0;
        PackInput input = [&](uint8_t* to, size_t count) {
            std::memcpy(to, data + taken, count);
            taken += count;
            return true;
        };
        PackOutput output = [&](const uint8_t* from, size_t count) {
            form.insert(form.end(), from, from + count);
            return true;
        };
        fuzzCheck(packCodes(tables, size, head.escapeByte, input, output) >= 0, "packing with given tables works");
        putPackedHead(form.data(), uint32_t(size), uint32_t(form.size()), head.escapeByte);
        return form;
    };
    std::vector<uint8_t> again = packWith(kept);
    fuzzCheck(again == packWith(fresh), "tables kept from earlier inputs change no code");
    fuzzCheck(unpackData(again.data(), again.size(), target.get(), size) == int32_t(size) &&
                  (size == 0 || std::memcmp(target.get(), data, size) == 0),
              "the form packed with kept tables unpacks");
    if (size != 0) {
        fuzzCheck(unpackData(packed.data(), packed.size(), target.get(), size - 1) == -1,
                  "a target one byte short is refused");
    }
}

// The bytes as one file of an archive of the chosen version and key.
void checkArchive(uint8_t options, const uint8_t* data, size_t size) {
    ArchiveSource root;
    root.isDirectory = true;
    ArchiveSource folder;
    folder.name = "sound";
    folder.isDirectory = true;
    ArchiveSource file;
    file.name = "n38.mp3";
    file.content.assign(data, data + size);
    folder.children.push_back(file);
    root.children.push_back(folder);

    ArchiveOptions chosen;
    chosen.version = uint16_t(options % 6);
    chosen.secondKey = (options & 0x40) != 0;
    chosen.pack = (options & 0x80) == 0;
    std::vector<uint8_t> archive;
    fuzzCheck(buildArchive(root, chosen, &archive).empty(), "the writer takes any content");

    std::unique_ptr<uint8_t[]> image(new uint8_t[archive.size()]);
    std::memcpy(image.get(), archive.data(), archive.size());
    ArchiveReader reader{};
    fuzzCheck(openArchiveImage(&reader, image.get(), uint32_t(archive.size()), nullptr) == 0,
              "the writer's archive opens as an image");
    const uint8_t* stored = findFileEntry(&reader, "SOUND\\n38.MP3");
    fuzzCheck(stored != nullptr, "the file is found");
    fuzzCheck(loadFileEntry(&reader, stored).size == size, "the entry holds the file's size");
    std::unique_ptr<uint8_t[]> content(new uint8_t[size]);
    fuzzCheck(loadArchiveFile(&reader, stored, content.get()) == 0, "the file loads");
    fuzzCheck(size == 0 || std::memcmp(content.get(), data, size) == 0, "the file comes back");
    closeArchive(&reader);
    fuzzCheck(std::memcmp(image.get(), archive.data(), archive.size()) == 0,
              "the image comes back byte for byte");
}

}  // namespace

// Input: one byte of archive options (version, key, packing), then the bytes
// to pack.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    checkPackedForm(data + 1, size - 1);
    checkArchive(data[0], data + 1, size - 1);
    return 0;
}
