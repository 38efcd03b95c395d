// The archive reader's file-operation table: every file the platform's
// loaders open comes here. A file under a folder that has an archive is
// served from that archive alone; only when no folder of its path has one is
// the plain file opened.
#pragma once

#include <cstdint>

#include "archive/archive.h"
#include "archive/resolve.h"
#include "archive/stream.h"
#include "platform/platform.h"

// A handle is this tag plus the file's index in openFiles, so it is never 0.
constexpr FileHandle fileHandleTag = 0xF0000000;
constexpr FileHandle fileIndexMask = 0x0FFFFFFF;

struct OpenFileSlot {
    int32_t isArchive;
    PlainFile plainFile;  // plain files
    int32_t cacheIndex;   // archived files: the archive's cache slot
    ArchiveStream stream;
};

// The texts the reader writes to the platform's error log.
inline constexpr char16_t tooManyOpenFilesText[] = u"同時に開けるファイルの数が限界を超えました\n";
inline constexpr char16_t noMemoryForFileText[] = u"ファイルの情報を格納するメモリの確保に失敗しました\n";

// Slots 0 to 6 of the file-operation table, each keeping the contract that
// FileAccessTable (platform/platform.h) gives its slot; only what is the
// archive's own is said here.
// asyncFlag is also the archive stream's.
FileHandle fsOpen(const char16_t* path, int32_t cacheFlag, int32_t ignoredFlag, int32_t asyncFlag);
int32_t fsClose(FileHandle handle);
int32_t fsTell(FileHandle handle);
// In an archived file the position is clamped to the file, and an origin
// other than 1 and 2 counts from the start; a plain file's is seekPlainFile's.
int32_t fsSeek(FileHandle handle, int32_t offset, int32_t origin);
// From an archive, a trailing partial block is still copied and consumed.
uint64_t fsRead(void* buffer, uint64_t blockSize, uint64_t blockCount, FileHandle handle);
int32_t fsEndOfFile(FileHandle handle);
int32_t fsPoll(FileHandle handle);

// All twelve slots, in the table's order.
const FileAccessTable& archiveFileAccessTable();

// The lines the start writes on standard error, after the program's name,
// when the current directory's Windows name is too long for any full path,
// or does not lead back to it.
inline constexpr char16_t currentDirectoryTooLongText[] =
    u"作業フォルダの Windows のパスが 253 文字を超えるため、その下のファイルは開けません";
inline constexpr char16_t currentDirectoryUnnamedText[] =
    u"作業フォルダの名前 (UTF-8 でない、または U+F03A か U+F05C を含む) は Windows のパスで表せないため、"
    u"その下のアーカイブは使われず、ファイルはフォルダから読まれます";
