// The archive key: its derivation, the three stretches of its application,
// and reads deciphered from the file's position.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

namespace {

using Key = std::array<uint8_t, archiveKeyLength>;

// Returns the derived twelve-byte key by value, so expectations can compare keys directly.
Key keyOf(const char* keyString) {
    Key key;
    makeArchiveKey(keyString, key.data());
    return key;
}

// Twelve distinct bytes, so each output byte shows which key index produced it.
constexpr Key countingKey = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B};

TEST(ArchiveKey, FixedBytesOfBothKeys) {
    // Every archive ever written depends on these bytes.
    EXPECT_EQ(keyOf(nullptr), (Key{0xC2, 0x15, 0x9B, 0xF4, 0xBA, 0xA2, 0x85, 0x4C, 0xD9, 0xCD, 0x04, 0x3E}));
    Key second;
    makeSecondArchiveKey(second.data());
    EXPECT_EQ(second, (Key{0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D, 0x3D}));
}

// A key string repeats to fill twelve bytes: "abcde" gives "abcdeabcdeab". A longer string is cut
// after twelve bytes, and an empty string gives the same key as null.
TEST(ArchiveKey, KeyStringRepeatsToTwelveBytes) {
    EXPECT_EQ(keyOf("abcde"), keyOf("abcdeabcdeab"));
    EXPECT_EQ(keyOf("twenty characters!!!"), keyOf("twenty chara"));
    EXPECT_NE(keyOf("abcdefghijkl"), keyOf("abcdefghijkm"));
    EXPECT_EQ(keyOf(""), keyOf(nullptr));
}

// Byte i is keyed by key[(position + i) % 12]: for example, count 3 from position 13 uses indices
// 1, 2 and 3. The cases start inside, at and across the twelve-byte boundaries. Applied to zeros,
// the call yields the key bytes themselves, and applying it again restores the zeros.
TEST(ArchiveKey, AppliesFromAnyPositionInThreeStretches) {
    struct Case {
        uint32_t count;
        int32_t position;
    };
    for (Case c : {Case{3, 13}, Case{30, 10}, Case{12, 0}, Case{11, 5}, Case{40, 12}, Case{25, 1000},
                   Case{48, 0}, Case{100, 7}, Case{1001, 11}}) {
        std::vector<uint8_t> bytes(c.count, 0);
        applyArchiveKey(bytes.data(), c.count, c.position, countingKey.data());
        for (uint32_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(bytes[i], countingKey[(uint32_t(c.position) + i) % 12]) << c.count << " from " << c.position;
        }
        applyArchiveKey(bytes.data(), c.count, c.position, countingKey.data());
        EXPECT_EQ(bytes, std::vector<uint8_t>(c.count, 0));
    }
}

// Position -1 makes readDeciphered key by the file's current offset. From 100, 100 % 12 = 4 gives
// key[4] first, and 109 % 12 = 1 gives key[1] last. From 195, only 5 of the 200 bytes remain, so a
// 10-byte read returns -1.
TEST(ArchiveKey, ReadDecipheredTakesTheFilePositionAndReportsShortReads) {
    TemporaryFolder folder;
    auto path = folder.file("zeros", std::vector<uint8_t>(200, 0));
    PlainFile file = openPlainFile(path.u16string().c_str(), 0, 1, 0);
    ASSERT_NE(file, nullptr);
    uint8_t bytes[10];
    ASSERT_EQ(seekPlainFile(file, 100, 0), 0);
    EXPECT_EQ(readDeciphered(bytes, 10, file, countingKey.data(), -1), 0);
    EXPECT_EQ(bytes[0], countingKey[4]);
    EXPECT_EQ(bytes[9], countingKey[1]);
    ASSERT_EQ(seekPlainFile(file, 195, 0), 0);
    EXPECT_EQ(readDeciphered(bytes, 10, file, countingKey.data(), 0), -1);
    closePlainFile(file);
}

}  // namespace
