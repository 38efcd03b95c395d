// The wildcard matcher, the search's upper-casing and the search key of a
// name, on arbitrary 8-bit texts under every lead-byte rule, stay inside
// their texts' terminators and agree with each other where their rules meet.
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "archive/internal.h"
#include "fuzz/fuzz_input.h"

namespace {

// A C string in a heap block of exactly its length and terminator.
std::unique_ptr<char[]> exactText(const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

// Whether the text holds a single-byte '*' or '?' under the rule.
bool holdsWildcard(const std::string& text, int32_t charset) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = uint8_t(text[i]);
        if (isLeadByte(byte, charset) && i + 1 < text.size()) {
            ++i;
        } else if (byte == '*' || byte == '?') {
            return true;
        }
    }
    return false;
}

}  // namespace

// Input: a byte choosing the code page, then the name and the pattern, each
// ended by a zero byte (or the input's end).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // 1252 stands for every code page without lead bytes.
    static constexpr uint32_t codePages[] = {932, 936, 949, 950, 0, 1252};
    ArchiveReader archive{};
    archive.header.codePage = codePages[data[0] % std::size(codePages)];
    archive.charset = charsetOfCodePage(archive.header.codePage);
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t split = rest.find('\0');
    std::string name = rest.substr(0, split);
    std::string pattern = split == std::string::npos ? "" : rest.substr(split + 1);
    pattern = pattern.substr(0, pattern.find('\0'));
    auto nameText = exactText(name);
    auto patternText = exactText(pattern);

    int matched = matchWildcard(&archive, nameText.get(), patternText.get());
    fuzzCheck(matched == 0 || matched == -1, "the matcher answers 0 or -1");
    fuzzCheck(matchWildcard(&archive, nameText.get(), "*") == 0, "\"*\" matches every name");
    if (!holdsWildcard(name, archive.charset)) {
        fuzzCheck(matchWildcard(&archive, nameText.get(), nameText.get()) == 0,
                  "a name without wildcards matches itself");
    }

    SearchKey key;
    size_t taken = makeSearchKey(archive.charset, nameText.get(), &key);
    fuzzCheck(taken <= name.size(), "the key takes no byte past the terminator");
    fuzzCheck(holdsSeparator(&archive, nameText.get()) == (taken < name.size()),
              "the component ends at the first separator");
    if (key.unitCount != 0) {
        size_t width = size_t{key.unitCount} * nameUnitSize;
        fuzzCheck(width <= sizeof key.searchName, "the key fits its record");
        fuzzCheck(key.searchName[width - 1] == 0, "the key ends in a zero byte");
        fuzzCheck(std::strlen(reinterpret_cast<const char*>(key.searchName)) + nameUnitSize >= width,
                  "the key holds at most four zero bytes of padding");
        // A search upper-cases a name as its key does, so that an exact
        // search finds what a lookup finds.
        if (taken == name.size()) {
            std::string upper = name;
            upperCaseName(archive.charset, upper.data());
            fuzzCheck(upper == std::string(reinterpret_cast<const char*>(key.searchName), name.size()),
                      "a search upper-cases a name as its key does");
        }
        // A name taken whole upper-cased matches its own search name.
        if (taken == name.size() && !holdsWildcard(name, archive.charset)) {
            auto keyText = exactText(reinterpret_cast<const char*>(key.searchName));
            fuzzCheck(matchWildcard(&archive, keyText.get(), keyText.get()) == 0,
                      "a search name matches itself");
        }
    }
    return 0;
}
