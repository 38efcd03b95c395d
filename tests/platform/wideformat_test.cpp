/*
 * Tests formatWide, which writes into a caller's buffer of given capacity from a format and a list
 * of FormatArg values and returns the count of characters written without the terminator, together
 * with the Windows-style wide text helpers built beside it. The cases show that a directive with
 * no matching argument, or an argument of the wrong type, is copied as written, and that a null
 * string or pointer counts as empty.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FormatCase {
    const char16_t* format;
    std::initializer_list<FormatArg> args;
    const char16_t* expected;
};

TEST(FormatWide, FormatsTheDirectivesTheGameUses) {
    const FormatCase cases[] = {
        {u"紀元前%d年%2d月", {356, 1}, u"紀元前356年 1月"},
        {u"%s  富%4d 兵士%4d", {u"秦", 120, 12345}, u"秦  富 120 兵士12345"},
        {u"data\\marker%d.png", {6}, u"data\\marker6.png"},
        {u"%4d|%d", {-5, -2147483647 - 1}, u"  -5|-2147483648"},
        {u"100%%", {}, u"100%"},
        {u"%x %5q %", {}, u"%x %5q %"},
        {u"%d %s", {7}, u"7 %s"},
        {u"%d", {u"秦"}, u"%d"},
        {u"%s", {static_cast<const char16_t*>(nullptr)}, u""},
    };
    for (const FormatCase& c : cases) {
        char16_t buffer[64];
        int written = formatWide(buffer, 64, c.format, c.args);
        EXPECT_EQ(std::u16string(buffer), std::u16string(c.expected));
        EXPECT_EQ(written, int(std::u16string(c.expected).size()));
    }
}

TEST(FormatWide, CutsAtCapacityAndTerminates) {
    char16_t buffer[8];
    for (char16_t& c : buffer) c = u'#';
    // Capacity 6 leaves room for five characters and the terminator, so "紀元前356年" stops at "紀元前35"
    // and the return is 5; buffer[6] keeping '#' shows nothing is written past the capacity.
    int written = formatWide(buffer, 6, u"紀元前%d年", {356});
    EXPECT_EQ(std::u16string(buffer), u"紀元前35");
    EXPECT_EQ(written, 5);
    EXPECT_EQ(buffer[6], u'#');
    // With capacity 0 not even a terminator is written, so buffer[0] still holds '紀' from the call
    // above.
    EXPECT_EQ(formatWide(buffer, 0, u"abc", {}), 0);
    EXPECT_EQ(buffer[0], u'紀');
}

TEST(WsprintfW, IsBoundedByTheArray) {
    char16_t name[4];
    // "count3" is cut to the three characters that fit beside the terminator in the four-slot
    // array, and the return counts only those three.
    EXPECT_EQ(wsprintfW(name, u"%s%d", u"count", 3), 3);
    EXPECT_EQ(std::u16string(name), u"cou");
}

TEST(WindowsText, CopiesComparesAndMeasures) {
    char16_t copy[8];
    EXPECT_EQ(lstrcpyW(copy, u"秦趙"), copy);
    EXPECT_EQ(std::u16string(copy), u"秦趙");
    EXPECT_EQ(lstrlenW(u"秦趙魏"), 3u);
    EXPECT_EQ(lstrlenW(nullptr), 0u);
    EXPECT_EQ(lstrcmpW(u"abc", u"abc"), 0);
    EXPECT_LT(lstrcmpW(u"ab", u"abc"), 0);
    EXPECT_GT(lstrcmpW(u"b", u"abc"), 0);
    EXPECT_EQ(lstrcmpW(nullptr, u""), 0);
}

}  // namespace
