#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct RoundTrip {
    uint32_t codePage;
    const char16_t* wide;
    std::string bytes;
    size_t firstCharacterBytes;
};

// Names whose second byte is 0x5C ('\') in Shift-JIS must survive whole: a
// path scanner that misses the lead byte would split them there.
const RoundTrip roundTrips[] = {
    {932, u"ソ表\\data\\a.png", "\x83\x5C\x95\x5C\\data\\a.png", 2},
    {0, u"ソ表", "\x83\x5C\x95\x5C", 2},
    {932, u"七雄興亡記", "\x8E\xB5\x97\x59\x8B\xBB\x96\x53\x8B\x4C", 2},
    {936, u"中国", "\xD6\xD0\xB9\xFA", 2},
    {949, u"한국", "\xC7\xD1\xB1\xB9", 2},
    {950, u"中國", "\xA4\xA4\xB0\xEA", 2},
    // Any other Windows code page that iconv knows, by its CP name or by
    // the name iconv gives it.
    {1252, u"été\\€", "\xE9t\xE9\\\x80", 1},
    {1251, u"Москва", "\xCC\xEE\xF1\xEA\xE2\xE0", 1},
    {874, u"ไทย", "\xE4\xB7\xC2", 1},
    {65001, u"七雄", "\xE4\xB8\x83\xE9\x9B\x84", 3},
    {54936, u"中国€", "\xD6\xD0\xB9\xFA\xA2\xE3", 2},
    // A code page that does not keep ASCII as it is (EBCDIC) must still
    // convert ASCII text through its own table.
    {500, u"AB", "\xC1\xC2", 1},
    // Their decoders hold each character back to see whether a combining
    // mark follows: a name ending in a letter, and in a letter with its mark
    // (which the decoder composes into one character).
    {1258, u"xyz", "xyz", 1},
    {1258, u"M\u1EF9", "M\x79\xDE", 1},  // y with a combining tilde
    {1255, u"\u05E9\u05DC\u05D5\u05DD", "\xF9\xEC\xE5\xED", 1},
    {1255, u"a\uFB31", "a\xE1\xCC", 1},  // bet with a dagesh
};

TEST(CodePages, RoundTripWithAndWithoutTheTerminator) {
    for (const RoundTrip& c : roundTrips) {
        SCOPED_TRACE(c.codePage);
        char bytes[64];
        int length = int(c.bytes.size());
        EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, c.wide, -1, nullptr, 0), length + 1);
        ASSERT_EQ(WideCharToMultiByte(c.codePage, 0, c.wide, -1, bytes, 64), length + 1);
        EXPECT_EQ(std::string(bytes), c.bytes);

        char16_t wide[64];
        EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.c_str(), -1, nullptr, 0),
                  int(std::u16string(c.wide).size()) + 1);
        ASSERT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.c_str(), -1, wide, 64),
                  int(std::u16string(c.wide).size()) + 1);
        EXPECT_EQ(std::u16string(wide), c.wide);

        // An explicit count converts just those units, no terminator added,
        // and loses none at the end.
        size_t units = std::u16string(c.wide).size();
        wide[units] = u'#';
        ASSERT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), length, wide, 64), int(units));
        EXPECT_EQ(std::u16string(wide, units), c.wide);
        EXPECT_EQ(wide[units], u'#');
        bytes[length] = '#';
        ASSERT_EQ(WideCharToMultiByte(c.codePage, 0, c.wide, int(units), bytes, 64), length);
        EXPECT_EQ(std::string(bytes, size_t(length)), c.bytes);
        EXPECT_EQ(bytes[length], '#');

        wide[1] = u'#';
        ASSERT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.c_str(), int(c.firstCharacterBytes), wide, 64), 1);
        EXPECT_EQ(wide[0], c.wide[0]);
        EXPECT_EQ(wide[1], u'#');
    }
}

TEST(CodePages, RefusesWithoutWritingPastTheBuffer) {
    char bytes[8] = "#######";
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"ソ表", -1, bytes, 4), 0);  // needs 5
    EXPECT_EQ(std::string(bytes + 4), "###");
    char16_t wide[4] = {u'#', u'#', u'#', u'#'};
    EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", -1, wide, 3), 0);  // needs 4
    EXPECT_EQ(wide[3], u'#');

    EXPECT_EQ(WideCharToMultiByte(12345, 0, u"a", -1, bytes, 8), 0);  // unknown code page
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", -1, wide, 3), 0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a", 0, bytes, 8), 0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, u"a", -2, bytes, 8), 0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, nullptr, -1, bytes, 8), 0);
    EXPECT_EQ(MultiByteToWideChar(932, 0, "a", -1, nullptr, 8), 0);
}

TEST(CodePages, ReplacesWhatCannotBeConverted) {
    char bytes[16];
    ASSERT_EQ(WideCharToMultiByte(932, 0, u"a\xD800" u"b한", -1, bytes, 16), 5);
    EXPECT_EQ(std::string(bytes), "a?b?");
    char16_t wide[16];
    ASSERT_EQ(MultiByteToWideChar(932, 0, "a\x83", -1, wide, 16), 3);  // a lead byte cut short
    EXPECT_EQ(std::u16string(wide), u"a\xFFFD");
    // 0x81 is no character in 1258: the b held back to see whether a mark
    // follows stays before the replacement.
    ASSERT_EQ(MultiByteToWideChar(1258, 0, "ab\x81" "c", 4, wide, 16), 4);
    EXPECT_EQ(std::u16string(wide, 4), u"ab\xFFFD" u"c");
}

TEST(CodePages, PlatformDefaultsAndLeadBytes) {
    EXPECT_EQ(currentCodePage(), 932u);
    EXPECT_EQ(currentCharset(), 1);
    struct Case {
        uint8_t byte;
        bool shiftJis;  // charsets 0, 1 and any other
        bool wide;      // charsets 2, 3, 4
    } cases[] = {
        {0x41, false, false}, {0x5C, false, false}, {0x7F, false, false}, {0x80, false, true},
        {0x81, true, true},   {0x9F, true, true},   {0xA0, false, true},  {0xDF, false, true},
        {0xE0, true, true},   {0xFC, true, true},   {0xFD, false, true},  {0xFF, false, true},
    };
    for (const Case& c : cases) {
        for (int charset : {0, 1, 6}) EXPECT_EQ(isLeadByte(c.byte, charset), c.shiftJis) << int(c.byte);
        for (int charset : {2, 3, 4}) EXPECT_EQ(isLeadByte(c.byte, charset), c.wide) << int(c.byte);
        EXPECT_FALSE(isLeadByte(c.byte, noLeadByteCharset)) << int(c.byte);
    }
}

}  // namespace
