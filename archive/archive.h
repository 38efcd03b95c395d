// The archive reader, as a program uses it. The reader serves every file
// that the platform's loaders open out of an archive named after one of the
// file's folders (data\map.png out of data.dat), or from the plain folder
// when no folder of its path has one; the program names it as the platform's
// file layer before the platform starts:
//
//     setFileLayer(installArchiveFileLayer, uninstallArchiveFileLayer);
//
// A program that must say why its archive is not served calls
// checkArchiveFile before it starts anything: the reader passes over an
// archive it refuses as if it were missing, and says nothing.
//
// Everything else of the reader is its own; the archive tool, the fuzz
// targets and the reader's tests see inside through archive/internal.h.
#pragma once

#include <cstdint>

// The extension of archive files, without its point: text of 1 to 63
// characters becomes the extension; null, empty or longer text brings back
// "DXA". Touches neither the cache of open archives nor the archive that
// the last resolution found. Returns 0.
int setArchiveExtension(const char16_t* text);

// The file layer: at the platform's start, start the reader, install its
// file-operation table and remember the current directory (saying on
// standard error when files under it cannot be found by their full paths);
// at its stop, give that directory back and stop the reader.
void installArchiveFileLayer();
void uninstallArchiveFileLayer();

// Why an archive is not opened: one reason for each check an open makes,
// from a file or a memory image alike, in the order the checks run (those
// of the tables as a walk from the root reaches each directory and entry).
enum class ArchiveRefusal : uint8_t {
    None,
    RecordInUse,
    BadPath,
    CannotOpenFile,
    CannotReadFile,
    FileTooLarge,
    NoImage,
    TooShortForHeader,
    NoSignature,
    UnknownVersion,
    TableBlockPastEnd,
    TableOffsetPastBlock,
    TableBlockKeyRange,
    UnservedCodePage,
    ImageTooLarge,
    NoMemory,
    TableBlockShortRead,
    RootOutside,
    ParentOutside,
    EntriesOutside,
    EntryListedTwice,
    NameRecordOutside,
    NameUnterminated,
    DirectoryRecordOutside,
    DirectoryReachedTwice,
    FileDataPastEnd,
    FileKeyRange,
    FileDataInTableBlock,
    ParentNotInTree,
    OwnAncestor,
    FilesShareBytes,
};

// A short English phrase for a person, in lower case without a final stop
// ("no archive signature under either key").
const char* describeArchiveRefusal(ArchiveRefusal refusal);

// Opens the archive at a platform path as the reader opens every archive
// (without a key string) and closes it again: None when it opens. Needs
// nothing started, neither the platform nor the reader. An archive whose
// names are in a code page that cannot be served writes the reader's line
// on it to the error log, as any open of it does.
ArchiveRefusal checkArchiveFile(const char16_t* path);
