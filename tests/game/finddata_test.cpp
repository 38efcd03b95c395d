// Where the game finds its data: the current directory and the program's
// folder, laid out on disk case by case, with the folder the search ends in
// and the lines it writes.
#include "game/finddata.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "game/resources.h"
#include "platform/platform.h"
#include "tools/archive/writer.h"

namespace {

namespace fs = std::filesystem;

// What one folder holds. An archive named data.dat (or in another case) is
// good, damaged in one of four ways, or a folder; beside it a folder data
// (or Data) holds every file of gameFiles, only those needed to play, all
// but one marker, other files, or nothing.
enum class Archive { None, Good, Flipped, Half, Random, Empty, Folder };
// FileNamedData writes a three-byte plain file under the folder name, so the name exists on disk
// but is not a directory.
enum class DataFolder { None, Full, NeededOnly, MarkerMissing, OtherFiles, Empty, FileNamedData };

// A default Place lays out nothing. The two names let a case use other letter cases, and
// Archive::Folder makes a directory under archiveName instead of a file.
struct Place {
    Archive archive = Archive::None;
    DataFolder folder = DataFolder::None;
    const char* archiveName = "data.dat";
    const char* folderName = "data";
};

// The archive's root holds MAP.PNG and TITLE.PNG, each 2000 bytes filled with its name's first
// letter ('M' or 'T'). A non-empty text from buildArchive fails the test, but the bytes are still
// returned.
std::vector<uint8_t> goodArchive() {
    ArchiveSource root;
    root.isDirectory = true;
    for (const char* name : {"MAP.PNG", "TITLE.PNG"}) {
        ArchiveSource file;
        file.name = name;
        file.content.assign(2000, uint8_t(name[0]));
        root.children.push_back(file);
    }
    std::vector<uint8_t> archive;
    EXPECT_EQ(buildArchive(root, ArchiveOptions{}, &archive), "");
    return archive;
}

// Every form starts from the good bytes. Flipped toggles the low bit of byte 0, Half keeps the
// first size/2 bytes, Random overwrites every byte, and Empty leaves none. Good, None and Folder
// come back unchanged.
std::vector<uint8_t> archiveBytes(Archive form) {
    std::vector<uint8_t> bytes = goodArchive();
    switch (form) {
    case Archive::Flipped: bytes[0] ^= 0x01; break;
    case Archive::Half: bytes.resize(bytes.size() / 2); break;
    case Archive::Random: {
        // The fixed seed gives the same bytes on every run, so the refusal reason stays the same.
        std::mt19937 random(17);
        for (uint8_t& byte : bytes) byte = uint8_t(random());
        break;
    }
    case Archive::Empty: bytes.clear(); break;
    default: break;
    }
    return bytes;
}

// Each form's reason, as the reader words it.
const char* reasonOf(Archive form) {
    // Flipped and Random share one reason. Forms the reader never refuses map to an empty text.
    switch (form) {
    case Archive::Flipped:
    case Archive::Random: return "no archive signature under either key";
    case Archive::Half: return "table block runs past the end of the file";
    case Archive::Empty: return "too short for an archive header";
    default: return "";
    }
}

// Parents are created first so that paths at any depth can be written. The temporary stream closes
// at the end of the statement, so the file is complete before the search reads it.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Keeps only the low byte of each UTF-16 unit up to the terminator, which is enough for ASCII
// names.
std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text; ++text) out += char(*text);
    return out;
}

// The archive goes down first, then the folder. Both are named relative to the same directory.
void layOut(const fs::path& folder, const Place& place) {
    fs::create_directories(folder);
    if (place.archive == Archive::Folder) {
        fs::create_directories(folder / place.archiveName);
    } else if (place.archive != Archive::None) {
        writeBytes(folder / place.archiveName, archiveBytes(place.archive));
    }
    fs::path data = folder / place.folderName;
    switch (place.folder) {
    case DataFolder::None: break;
    case DataFolder::Empty: fs::create_directories(data); break;
    case DataFolder::FileNamedData: writeBytes(data, {1, 2, 3}); break;
    case DataFolder::OtherFiles:
        writeBytes(data / "readme.txt", {'h', 'i'});
        writeBytes(data / "photo.png", {0x89, 'P', 'N', 'G'});
        break;
    default:
        // Reached by Full, NeededOnly and MarkerMissing. NeededOnly skips entries whose
        // neededToPlay is false.
        for (const GameFile& file : gameFiles) {
            if (place.folder == DataFolder::NeededOnly && !file.neededToPlay) continue;
            for (int i = 0; i < file.count; ++i) {
                char16_t name[32];
                // Each gameFiles name is used as a format and filled with the index, from 0 to
                // count-1.
                wsprintfW(name, file.name, i);
                std::string posix = narrow(name);
                posix.replace(0, 5, "");  // data\ is this folder
                writeBytes(data / posix, {0x89, 'P', 'N', 'G'});
            }
        }
        // MarkerMissing writes everything Full does, then deletes marker3.png.
        if (place.folder == DataFolder::MarkerMissing) fs::remove(data / "marker3.png");
        break;
    }
}

// Each test gets its own temporary root. runs numbers the layouts, so each call to find works in
// fresh folders root/N/current and root/N/program.
class FindDataTest : public ::testing::Test {
protected:
    fs::path root, current, program, previous;
    int runs = 0;

    void SetUp() override {
        // mkdtemp fills in the X's in place. canonical resolves any links in the path, so later
        // comparisons against fs::current_path() match.
        char pattern[] = "/tmp/finddata-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = fs::canonical(pattern);
        // The search changes the working directory, so the starting one is saved and restored in
        // TearDown.
        previous = fs::current_path();
    }
    void TearDown() override {
        // The old directory is restored before root is removed, so the process never sits in a
        // deleted directory.
        fs::current_path(previous);
        fs::remove_all(root);
    }

    // The Windows name of a folder under root: plain ASCII, on drive Z:.
    static std::string windowsName(const fs::path& folder) {
        // For example, root/1/program at /tmp/x/1/program becomes Z:\tmp\x\1\program.
        std::string name = "Z:" + folder.string();
        for (char& c : name) c = c == '/' ? '\\' : c;
        return name;
    }
    // Widens each char unchanged, so it is correct only for ASCII text.
    static std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    // Lays out both places afresh, runs the search from the current one, and
    // gives back what it wrote; `folder` is where it ended. programFolder
    // stands in for the program's folder when given.
    std::string find(const Place& here, const Place& own, int& result, fs::path& folder,
                     const std::u16string* programFolder = nullptr) {
        // runs is bumped before the folders are named, so the first call uses root/1 and the next
        // root/2.
        ++runs;
        current = root / std::to_string(runs) / "current";
        program = root / std::to_string(runs) / "program";
        layOut(current, here);
        layOut(program, own);
        // The search starts from the working directory, so current must be entered before the
        // call.
        fs::current_path(current);
        std::u16string ownName = programFolder ? *programFolder : wide(windowsName(program));
        // Only stderr written during findGameData is captured, which keeps the fixture's own
        // output out of the comparison.
        testing::internal::CaptureStderr();
        result = findGameData(ownName.c_str());
        std::string written = testing::internal::GetCapturedStderr();
        // The working directory after the call is where the search left it, which is the folder
        // holding the data it chose.
        folder = fs::current_path();
        return written;
    }

    // One refusal line: the program name, the archive's full Windows path, and the reader's
    // reason.
    std::string refused(const fs::path& folder, Archive form, const char* name = "data.dat") {
        return "game_tests: archive " + windowsName(folder) + "\\" + name + " refused: " + reasonOf(form) + "\n";
    }
    // With both false only the current directory is named, for searches that looked in one place.
    std::string noData(bool both = true) {
        return "game_tests: no game data: neither a data.dat that opens nor a folder data holding the game's map "
               "and markers in " + windowsName(current) + (both ? " or " + windowsName(program) : "") + "\n";
    }
};

TEST_F(FindDataTest, DataThatServesIsTakenWhereItLies) {
    Place nothing;
    // Aggregate initialisation leaves the folder as None and keeps the default names.
    Place archive{Archive::Good};
    Place folder{Archive::None, DataFolder::Full};
    enum Where { Here, Own };
    struct Case {
        const char* what;
        Place here, own;
        Where where;
    } cases[] = {
        {"an archive here, before the program's", archive, archive, Here},
        {"a folder here, before the program's archive", folder, archive, Here},
        {"names in other cases", {Archive::Good, DataFolder::None, "DATA.DAT"}, nothing, Here},
        {"a folder in another case", {Archive::None, DataFolder::Full, "data.dat", "Data"}, nothing, Here},
        {"a folder that lacks only what dresses the screens", {Archive::None, DataFolder::NeededOnly}, nothing,
         Here},
        {"nothing here", nothing, archive, Own},
        {"the program's folder", nothing, folder, Own},
        {"an empty folder data here", {Archive::None, DataFolder::Empty}, archive, Own},
        {"an empty folder Data here", {Archive::None, DataFolder::Empty, "data.dat", "Data"}, archive, Own},
        {"a folder data of other files here", {Archive::None, DataFolder::OtherFiles}, archive, Own},
        {"a folder data without one marker here", {Archive::None, DataFolder::MarkerMissing}, folder, Own},
        {"a file named data here", {Archive::None, DataFolder::FileNamedData}, archive, Own},
        {"a folder named data.dat here", {Archive::Folder}, archive, Own},
    };
    // Every case expects silence and result 0; only the folder the search ends in differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int result = 0;
        fs::path folder;
        EXPECT_EQ(find(c.here, c.own, result, folder), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(folder, c.where == Here ? current : program);
    }
}

TEST_F(FindDataTest, ADamagedArchiveIsToldAndPassedOver) {
    enum Where { Here, Own, Nowhere };
    for (Archive form : {Archive::Flipped, Archive::Half, Archive::Random, Archive::Empty}) {
        struct Case {
            const char* what;
            Place here, own;
            Where where;
        } cases[] = {
            {"alone", {form}, {}, Nowhere},
            {"beside a folder with the game's files", {form, DataFolder::Full}, {}, Here},
            {"here, while the program's folder holds good data", {form}, {Archive::Good}, Own},
            {"in the program's folder, in another case", {}, {form, DataFolder::None, "Data.Dat"}, Nowhere},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(reasonOf(form)) + ": " + c.what);
            int result = 0;
            fs::path folder;
            std::string written = find(c.here, c.own, result, folder);
            // The refusal names the place holding the damaged archive: the current directory under
            // data.dat, or the program's folder under Data.Dat.
            std::string told = c.here.archive == form ? refused(current, form) : refused(program, form, "Data.Dat");
            // For example, Half alone writes the refusal for current/data.dat and then the no-data
            // line, and returns -1.
            EXPECT_EQ(written, told + (c.where == Nowhere ? noData() : ""));
            EXPECT_EQ(result, c.where == Nowhere ? -1 : 0);
            // When nothing is found the working directory stays at current, so Nowhere expects the
            // same folder as Here.
            EXPECT_EQ(folder, c.where == Own ? program : current);
        }
    }
}

TEST_F(FindDataTest, EachPlaceIsLookedInOnce) {
    int result = 0;
    fs::path folder;
    // Started in the program's own folder: its archive is told once.
    std::u16string same = wide(windowsName(root / std::to_string(runs + 1) / "current"));
    // runs + 1 names the current folder that this call of find is about to create, so both places
    // are one folder. Its empty archive is refused once and noData(false) follows.
    std::string written = find({Archive::Empty}, {}, result, folder, &same);
    EXPECT_EQ(written, refused(current, Archive::Empty) + noData(false));
    EXPECT_EQ(result, -1);
    // With the program's folder unknown, only the current directory.
    std::u16string unknown;
    // An empty program folder name leaves only the current directory to search, so the program's
    // good archive is never reached.
    written = find({}, {Archive::Good}, result, folder, &unknown);
    EXPECT_EQ(written, noData(false));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(folder, current);
}

}  // namespace
