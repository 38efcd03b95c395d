// The packed form: worked examples, damaged forms refused without reading or
// writing outside the buffers, and the packer's round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tools/archive/packer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A packed form with its head filled in: unpacked size, codes, escape.
Bytes packedForm(uint32_t unpackedSize, uint8_t escape, const Bytes& codes) {
    Bytes form(packedHeadSize + codes.size());
    std::copy(codes.begin(), codes.end(), form.begin() + packedHeadSize);
    putPackedHead(form.data(), unpackedSize, uint32_t(form.size()), escape);
    return form;
}

// Unpacks into a target of exactly the announced size, as a caller would.
int32_t unpack(const Bytes& form, Bytes* out, size_t targetSize) {
    out->assign(targetSize, 0xEE);
    return unpackData(form.data(), form.size(), out->data(), out->size());
}

TEST(PackedData, WorkedExamples) {
    struct Case {
        const char* what;
        Bytes form;
        Bytes expected;
    };
    Bytes longest(1 + 8195, 'z');
    Case cases[] = {
        {"a match of distance 2 over its own output",
         {8, 0, 0, 0, 14, 0, 0, 0, 0xFE, 0x61, 0x62, 0xFE, 0x10, 0x01},
         {0x61, 0x62, 0x61, 0x62, 0x61, 0x62, 0x61, 0x62}},
        {"the escape twice is one escape byte",
         {3, 0, 0, 0, 13, 0, 0, 0, 0x00, 0x61, 0x00, 0x00, 0x62},
         {0x61, 0x00, 0x62}},
        {"no codes", {0, 0, 0, 0, 9, 0, 0, 0, 0x42}, {}},
        {"value above the escape counts one less: 0x11 is 0x10",
         packedForm(8, 0x05, {'a', 'b', 0x05, 0x11, 0x01}), Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}},
        {"value below the escape stands as it is: 0x04 has an extra length byte",
         packedForm(1 + 4 + (1 << 5), 0x05, {'q', 0x05, 0x04, 0x01, 0x00}), Bytes(37, 'q')},
        {"distance 1 and length 35 repeat one byte", packedForm(36, 0xFF, {'y', 0xFF, 0xF8, 0x00}),
         Bytes(36, 'y')},
        {"the longest match", packedForm(1 + 8195, 0xFF, {'z', 0xFF, 0xFC, 0xFF, 0x00}), longest},
        {"a three-byte distance", packedForm(70004, 0xAB, {}), {}},
    };
    // The last case: 70000 bytes of a counting pattern, then four copied
    // from 70000 back.
    Case& far = cases[7];
    Bytes codes;
    for (uint32_t i = 0; i < 70000; ++i) {
        uint8_t byte = uint8_t(i * 7 + i / 256);
        far.expected.push_back(byte);
        codes.push_back(byte);
        if (byte == 0xAB) codes.push_back(0xAB);
    }
    far.expected.insert(far.expected.end(), far.expected.begin(), far.expected.begin() + 4);
    uint32_t field = 70000 - 1;
    Bytes match = {0xAB, 0x02, uint8_t(field), uint8_t(field >> 8), uint8_t(field >> 16)};
    codes.insert(codes.end(), match.begin(), match.end());
    far.form = packedForm(70004, 0xAB, codes);

    for (const Case& c : cases) {
        Bytes out;
        EXPECT_EQ(unpack(c.form, &out, c.expected.size()), int32_t(c.expected.size())) << c.what;
        EXPECT_EQ(out, c.expected) << c.what;
    }
}

TEST(PackedData, NullTargetReadsTheHeadOnly) {
    Bytes form = {8, 0, 0, 0, 14, 0, 0, 0, 0xFE};  // codes missing: not read
    EXPECT_EQ(unpackData(form.data(), form.size(), nullptr, 0), 8);
    EXPECT_EQ(unpackData(form.data(), packedHeadSize - 1, nullptr, 0), -1);
}

TEST(PackedData, DamagedFormsAreRefused) {
    struct Case {
        const char* what;
        Bytes form;
        size_t targetSize;
    };
    Bytes good = packedForm(8, 0xFE, {0x61, 0x62, 0xFE, 0x10, 0x01});
    Bytes headTooLong = good;
    headTooLong[packedHeadLayout::packedSize] = 15;
    Case cases[] = {
        {"form shorter than its head", {8, 0, 0, 0, 9, 0, 0, 0}, 8},
        {"head announces more bytes than given", headTooLong, 8},
        {"head's packed size below the head", {0, 0, 0, 0, 3, 0, 0, 0, 0x00}, 1},
        {"target smaller than the unpacked size", good, 7},
        {"escape at the very end", packedForm(1, 0xFE, {0x61, 0xFE}), 1},
        {"distance field cut short", packedForm(8, 0xFE, {0x61, 0x62, 0xFE, 0x11, 0x01}), 8},
        {"distance reaching before the output", packedForm(8, 0xFE, {0x61, 0x62, 0xFE, 0x10, 0x02}), 8},
        {"match on empty output", packedForm(4, 0xFE, {0xFE, 0x00, 0x00}), 4},
        {"match value with low bits 3", packedForm(8, 0xFE, {0x61, 0x62, 0xFE, 0x13}), 8},
        {"match past the unpacked size", packedForm(5, 0xFE, {0x61, 0x62, 0xFE, 0x10, 0x01}), 5},
        {"literals past the unpacked size", packedForm(2, 0xFE, {0x61, 0x62, 0x63}), 2},
        {"escaped escape past the unpacked size", packedForm(1, 0xFE, {0x61, 0xFE, 0xFE}), 1},
        {"codes ending short of the unpacked size", packedForm(9, 0xFE, {0x61, 0x62, 0xFE, 0x10, 0x01}), 9},
        {"long literal run past the unpacked size", packedForm(20, 0xFE, Bytes(40, 0x61)), 20},
    };
    // The same faults far from both ends, where the unpacker runs its
    // quicker loop: 20000 literals first, and room for 30000 bytes.
    Bytes prefix(20000, 0x61);
    auto afterPrefix = [&](Bytes codes) {
        codes.insert(codes.begin(), prefix.begin(), prefix.end());
        codes.insert(codes.end(), 100, 0x62);
        return packedForm(30000, 0xFE, codes);
    };
    Case far[] = {
        {"far: match value with low bits 3", afterPrefix({0xFE, 0x13, 0x00, 0x00}), 30000},
        {"far: distance before the output", afterPrefix({0xFE, 0x12, 0x20, 0x4E, 0x00}), 30000},
        {"far: codes ending short", afterPrefix({0xFE, 0x10, 0x01}), 30000},
    };
    for (const Case& c : far) {
        Bytes out(c.targetSize);
        EXPECT_EQ(unpackData(c.form.data(), c.form.size(), out.data(), out.size()), -1) << c.what;
    }
    for (const Case& c : cases) {
        // Exact-size copies put any stray read or write next to a redzone.
        Bytes form(c.form);
        Bytes out(c.targetSize);
        EXPECT_EQ(unpackData(form.data(), form.size(), out.data(), out.size()), -1) << c.what;
    }
}

TEST(Packer, RoundTripsAndChoosesTheRarestEscape) {
    std::mt19937 random(11);
    std::string text;
    while (text.size() < 300000) text += "紀元前" + std::to_string(random() % 400) + "年 秦が趙から邯鄲を得ました。\n";
    Bytes noise(100000);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    Bytes mixed;
    for (int i = 0; i < 20000; ++i) {
        // Long runs, far repeats and every byte value, the escape included.
        if (i % 400 == 0) mixed.insert(mixed.end(), 9000, uint8_t(i));
        mixed.push_back(uint8_t(random() % 7));
        if (i > 5000 && i % 333 == 0) mixed.insert(mixed.end(), mixed.begin() + 100, mixed.begin() + 400);
    }
    struct Case {
        const char* what;
        Bytes data;
    };
    Case cases[] = {
        {"empty", {}}, {"one byte", {0x41}}, {"text", Bytes(text.begin(), text.end())},
        {"noise", noise}, {"runs and repeats", mixed}, {"one value only", Bytes(20000, 0x00)},
    };
    for (const Case& c : cases) {
        Bytes form = packData(c.data.data(), c.data.size());
        Bytes out(c.data.size());
        EXPECT_EQ(unpackData(form.data(), form.size(), out.data(), out.size()), int32_t(c.data.size()))
            << c.what;
        EXPECT_EQ(out, c.data) << c.what;
    }
    EXPECT_LT(packData(reinterpret_cast<const uint8_t*>(text.data()), text.size()).size(), text.size() / 5);

    // Longer than the farthest match (16 MiB) and the packer's read-ahead,
    // so that the window moves again and again: a block repeated from within
    // it is found again, one repeated from beyond it is not (and must not be
    // reached for).
    Bytes far;
    auto addNoise = [&](size_t count) {
        for (size_t i = 0; i < count; ++i) far.push_back(uint8_t(random()));
    };
    addNoise(1000);
    addNoise(500000);
    Bytes block(far.end() - 500000, far.end());
    addNoise(300000);
    far.insert(far.end(), block.begin(), block.end());
    addNoise(farthestMatch);
    far.insert(far.end(), block.begin(), block.end());
    far.insert(far.end(), 100000, 0x00);
    Bytes form = packData(far.data(), far.size());
    Bytes out(far.size());
    EXPECT_EQ(unpackData(form.data(), form.size(), out.data(), out.size()), int32_t(far.size()));
    EXPECT_TRUE(out == far);
    EXPECT_LT(form.size(), far.size() - block.size() * 9 / 10);
    EXPECT_GT(form.size(), far.size() - block.size() - 150000);  // the zeros save the rest
    Bytes skewed = {1, 1, 1, 2, 2, 3, 0, 0, 0, 0};
    for (int v = 4; v < 256; ++v) skewed.insert(skewed.end(), 3, uint8_t(v));
    EXPECT_EQ(rarestByte(skewed.data(), skewed.size()), 3);
}

// An archive packs its files with one set of tables, which are never
// cleared between them: each file's codes are what fresh tables of the same
// size give, so no match reaches into another file, also when the positions
// run out and the tables start over.
TEST(Packer, TablesKeptFromFileToFileServeEachFileAlone) {
    std::mt19937 random(5);
    std::string text;
    while (text.size() < 200000) text += "year " + std::to_string(random() % 300) + ": Zhao yields a city\n";
    Bytes noise(70000);
    for (uint8_t& byte : noise) byte = uint8_t(random());
    const Bytes inputs[] = {
        Bytes(text.begin(), text.end()), noise, Bytes(3000, 0x20), {}, Bytes(text.begin(), text.begin() + 999),
        Bytes(text.begin(), text.end()),
    };
    PackTables tables;
    auto packWith = [](PackTables& tables, const Bytes& data) {
        const uint8_t escape = rarestByte(data.data(), data.size());
        Bytes form(packedHeadSize);
        size_t taken = 0;
        PackInput input = [&](uint8_t* to, size_t count) {
            std::memcpy(to, data.data() + taken, count);
            taken += count;
            return true;
        };
        PackOutput output = [&](const uint8_t* from, size_t count) {
            form.insert(form.end(), from, from + count);
            return true;
        };
        EXPECT_GE(packCodes(tables, data.size(), escape, input, output), 0);
        putPackedHead(form.data(), uint32_t(data.size()), uint32_t(form.size()), escape);
        return form;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const Bytes& data : inputs) {
            PackTables fresh;
            EXPECT_EQ(packWith(tables, data), packWith(fresh, data)) << "pass " << pass << ", " << data.size();
        }
        tables.next = UINT32_MAX - 100000;
    }
}

// The matches among a packed form's codes.
int matchCount(const Bytes& form) {
    const uint8_t escape = form[packedHeadLayout::escapeByte];
    int count = 0;
    for (size_t i = packedHeadSize; i < form.size();) {
        if (form[i] != escape) {
            ++i;
        } else if (form[i + 1] == escape) {
            i += 2;
        } else {
            uint32_t m = form[i + 1] < escape ? form[i + 1] : form[i + 1] - 1u;
            i += 2 + ((m >> 2) & 1) + (m & 3) + 1;
            ++count;
        }
    }
    return count;
}

// Every match is a code the unpacker decodes on its own, so the packer
// leaves out those that save under two bytes, and under three from beyond
// 256 bytes back or as an overlapping copy closer than 16 bytes; and it
// looks two bytes ahead for a longer one.
TEST(Packer, TakesFewerLongerMatches) {
    struct Case {
        const char* what;
        std::string data;
        int matches;
    };
    // 300 bytes that put the start beyond 256 bytes back: one match of their
    // own, after which the packer searches every position again.
    const std::string filler(300, 'x');
    const Case cases[] = {
        {"a near match saving one byte", "abcd0123456789abcd", 0},
        {"a near match saving two bytes", "abcde0123456789abcde", 1},
        {"a far match saving two bytes", "abcdef" + filler + "abcdef", 1},
        {"a far match saving three bytes", "abcdefg" + filler + "abcdefg", 2},
        {"an overlapping copy saving two bytes", "abababa", 0},
        {"an overlapping copy saving three bytes", "abababab", 1},
        {"a longer match two bytes on", "abcdef!_cdefghijklmnopqrstuv=abcdefghijklmnopqrstuv", 1},
    };
    for (const Case& c : cases) {
        Bytes data(c.data.begin(), c.data.end());
        Bytes form = packData(data.data(), data.size());
        Bytes out;
        EXPECT_EQ(unpack(form, &out, data.size()), int32_t(data.size())) << c.what;
        EXPECT_EQ(out, data) << c.what;
        EXPECT_EQ(matchCount(form), c.matches) << c.what;
    }
}

}  // namespace
