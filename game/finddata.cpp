#include "game/finddata.h"

#include <iterator>

#include "archive/archive.h"
#include "game/resources.h"
#include "platform/platform.h"

namespace {

// Linux paths run to 4096 bytes, and a Windows name has no more units.
constexpr size_t folderCapacity = 4096;
constexpr size_t pathCapacity = folderCapacity + 64;

enum class DataSource { Nothing, Archive, Folder };

// folder\name; name alone, relative to the current directory, when folder
// is empty.
void joinPath(char16_t (&path)[pathCapacity], const char16_t* folder, const char16_t* name) {
    size_t length = lstrlenW(folder);
    bool separated = length == 0 || folder[length - 1] == u'\\';
    wsprintfW(path, separated ? u"%s%s" : u"%s\\%s", folder, name);
}

// The first file (not folder) that the path names, found by a search
// rather than an open: a data.dat that cannot even be opened is still
// there, and is told rather than passed over as missing.
bool findFile(const char16_t* path, FoundFileInfo& found) {
    intptr_t search = findFirstPlainFile(path, &found);
    if (search == -1) return false;
    bool isFile = !found.isDirectory;
    while (!isFile && findNextPlainFile(search, &found) == 0) isFile = !found.isDirectory;
    findClosePlainFile(search);
    return isFile;
}

bool holdsFilesNeededToPlay(const char16_t* folder) {
    char16_t name[32];
    char16_t path[pathCapacity];
    FoundFileInfo found;
    for (const GameFile& file : gameFiles) {
        if (!file.neededToPlay) continue;
        for (int i = 0; i < file.count; ++i) {
            wsprintfW(name, file.name, i);
            joinPath(path, folder, name);
            if (!findFile(path, found)) return false;
        }
    }
    return true;
}

void tellRefusal(const char16_t* shownFolder, const char16_t* fileName, ArchiveRefusal refusal) {
    // The reader's phrases are ASCII, read as UTF-8 (code page 65001).
    char16_t reason[128] = {};
    MultiByteToWideChar(65001, 0, describeArchiveRefusal(refusal), -1, reason, int(std::size(reason)));
    char16_t shown[pathCapacity];
    joinPath(shown, shownFolder, fileName);
    char16_t line[pathCapacity + 160];
    wsprintfW(line, u"archive %s refused: %s", shown, reason);
    reportFailure(line);
}

// folder: where the files are looked for ("" for the current directory);
// shownFolder: how a line names it.
DataSource examinePlace(const char16_t* folder, const char16_t* shownFolder) {
    char16_t path[pathCapacity];
    FoundFileInfo archive;
    joinPath(path, folder, u"data.dat");
    if (findFile(path, archive)) {
        joinPath(path, folder, archive.fileName);
        ArchiveRefusal refusal = checkArchiveFile(path);
        if (refusal == ArchiveRefusal::None) return DataSource::Archive;
        tellRefusal(shownFolder, archive.fileName, refusal);
    }
    return holdsFilesNeededToPlay(folder) ? DataSource::Folder : DataSource::Nothing;
}

}  // namespace

int findGameData(const char16_t* programFolder) {
    char16_t current[folderCapacity] = {};
    if (GetCurrentDirectoryW(folderCapacity, current) >= folderCapacity) current[0] = 0;
    const char16_t* shownCurrent = current[0] != 0 ? current : u"the current directory";
    // The current directory is looked in by relative paths, as the loaders
    // name the game's files, so that it serves even when its Windows name
    // does not lead back to it.
    if (examinePlace(u"", shownCurrent) != DataSource::Nothing) return 0;
    bool ownFolder = programFolder != nullptr && programFolder[0] != 0 && lstrcmpW(programFolder, current) != 0;
    if (ownFolder && examinePlace(programFolder, programFolder) != DataSource::Nothing &&
        SetCurrentDirectoryW(programFolder) != 0)
        return 0;
    char16_t line[2 * folderCapacity + 160];
    wsprintfW(line,
              u"no game data: neither a data.dat that opens nor a folder data holding the game's map and "
              u"markers in %s%s%s",
              shownCurrent, ownFolder ? u" or " : u"", ownFolder ? programFolder : u"");
    reportFailure(line);
    return -1;
}
