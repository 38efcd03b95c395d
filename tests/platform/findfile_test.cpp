/*
 * Checks the plain file search and the conversion of file times to dates. Patterns with * and ?
 * are matched against the last path component without regard to case. The tests check the names,
 * sizes, kinds and dates reported, and how a search handle ends and closes. searchNames walks one
 * search from findFirst through findNext to findClose. The date test sets TZ and calls tzset
 * before each conversion, then restores both.
 */
#include "platform/platform.h"

#include "tests/platform/temp_folder.h"

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using PlainSearchTest = TempFolderTest;

std::vector<std::u16string> searchNames(const char16_t* pattern) {
    std::vector<std::u16string> names;
    FoundFileInfo found;
    intptr_t search = findFirstPlainFile(pattern, &found);
    // -1 means nothing matched, and there is then no search to close.
    if (search == -1) return names;
    do {
        names.push_back(found.fileName);
    } while (findNextPlainFile(search, &found) == 0);
    EXPECT_EQ(findNextPlainFile(search, &found), -1);  // and stays ended
    EXPECT_EQ(findClosePlainFile(search), 0);
    return names;
}

TEST_F(PlainSearchTest, MatchesTheLastComponentWithoutRegardToCase) {
    writeFile("Data/Map.PNG", "12345");
    writeFile("Data/marker0.png", "");
    writeFile("Data/marker10.png", "");
    writeFile("Data/n38.mp3", "");
    writeFile("Data/README", "");
    writeFile("Data/Sub/x", "");
    using Names = std::vector<std::u16string>;
    // Results come in byte order, so . and .. come first and upper-case names before lower-case
    // ones; ? stands for exactly one character, so marker10 misses MARKER?.PNG; *.* also takes
    // names without a dot, such as README and Sub; an empty last component, or C:\, finds nothing.
    struct Case {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        {u"data\\*.png", {u"Map.PNG", u"marker0.png", u"marker10.png"}},
        {u"DATA/MARKER?.PNG", {u"marker0.png"}},
        {u"data\\m*r*0.png", {u"marker0.png", u"marker10.png"}},
        {u"data\\*", {u".", u"..", u"Map.PNG", u"README", u"Sub", u"marker0.png", u"marker10.png", u"n38.mp3"}},
        {u"data\\*.*", {u".", u"..", u"Map.PNG", u"README", u"Sub", u"marker0.png", u"marker10.png", u"n38.mp3"}},
        {u"data\\map.png", {u"Map.PNG"}},
        {u"data\\*.jpg", {}},
        {u"nowhere\\*", {}},
        {u"data\\", {}},
        {u"C:\\*", {}},
    };
    for (const Case& c : cases) {
        // The pattern's length is printed to tell failing cases apart.
        EXPECT_EQ(searchNames(c.pattern), c.names) << std::u16string(c.pattern).size();
    }
    // Z: lists something, while C: above lists nothing.
    EXPECT_FALSE(searchNames(u"Z:\\*").empty());
    for (const std::u16string& name : searchNames(u"\\*")) {
        EXPECT_TRUE(name != u"." && name != u"..");  // a drive's root has neither
    }
}

// A backslash or a colon inside a POSIX name is reported as U+F05C or
// U+F03A, the Windows spelling that a path turns back into the name.
TEST_F(PlainSearchTest, NamesWithBackslashesAndColonsOpenAgain) {
    writeFile("Data/a\\b:c.txt", "abc");
    const std::u16string spelled = u"a\uF05Cb\uF03Ac.txt";
    EXPECT_EQ(searchNames(u"data\\*.txt"), std::vector<std::u16string>{spelled});
    EXPECT_EQ(searchNames(u"data\\a\uF05C*"), std::vector<std::u16string>{spelled});
    PlainFile file = openPlainFile((u"data\\" + spelled).c_str(), 0, 1, 0);
    EXPECT_NE(file, nullptr);
    closePlainFile(file);
}

TEST_F(PlainSearchTest, FillsSizeKindAndDates) {
    // 70000 is above 65535, so a 16-bit size could not hold it.
    std::string big(70000, 'x');
    writeFile("big.bin", big);
    writeFile("folder/inside", "");
    std::time_t before = std::time(nullptr);
    FoundFileInfo found;
    intptr_t search = findFirstPlainFile(u"BIG.BIN", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(std::u16string(found.fileName), u"big.bin");
    EXPECT_EQ(found.isDirectory, 0);
    EXPECT_EQ(found.fileSize, 70000);
    std::tm local;
    localtime_r(&before, &local);
    // The last-write year is the local year read just before the search.
    EXPECT_EQ(found.lastWriteDate.year, local.tm_year + 1900);
    EXPECT_GE(found.creationDate.year, 2000);
    EXPECT_EQ(findClosePlainFile(search), 0);
    EXPECT_EQ(findClosePlainFile(search), -1);  // no longer a search
    EXPECT_EQ(findNextPlainFile(search, &found), -1);
    EXPECT_EQ(findClosePlainFile(12345), -1);

    search = findFirstPlainFile(u"fold*", &found);
    ASSERT_NE(search, -1);
    EXPECT_EQ(found.isDirectory, 1);
    findClosePlainFile(search);
}

TEST(FileTimes, ConvertToLocalDates) {
    const char* previous = std::getenv("TZ");
    // Copied because setenv may replace the string getenv returned.
    std::string saved = previous != nullptr ? previous : "";
    constexpr uint64_t unixEpoch = 116444736000000000ull;  // 1970-01-01 00:00 UTC
    struct Case {
        const char* zone;
        uint64_t fileTime;
        FileDate date;
    } cases[] = {
        {"UTC0", unixEpoch, {1970, 1, 1, 0, 0, 0}},
        {"JST-9", unixEpoch, {1970, 1, 1, 9, 0, 0}},
        {"UTC0", unixEpoch + 10000000ull * (86400ull * 59 + 3661) + 9999999, {1970, 3, 1, 1, 1, 1}},
        {"UTC0", 0, {1601, 1, 1, 0, 0, 0}},
    };
    // JST-9 is nine hours ahead of UTC. In the third case 59 days after 1 January 1970 is 1 March
    // (31 + 28), 3661 seconds is 1:01:01, and the 9999999 added ticks, just under a second, are
    // dropped, not rounded. File time 0 gives 1601-01-01.
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        tzset();
        FileDate date;
        ASSERT_EQ(fileTimeToLocalDate(c.fileTime, &date), 0);
        EXPECT_EQ((std::vector<int>{date.year, date.month, date.day, date.hour, date.minute, date.second}),
                  (std::vector<int>{c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute,
                                    c.date.second}));
    }
    FileDate date{1, 1, 1, 1, 1, 1};
    // Out of range: -1, and the year is cleared to 0.
    EXPECT_EQ(fileTimeToLocalDate(uint64_t(1) << 63, &date), -1);
    EXPECT_EQ(date.year, 0);
    if (previous != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace
