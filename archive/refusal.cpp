// Why an archive is refused, in words, and the check a program makes of its
// archive before anything is started.
#include "archive/archive.h"

#include "archive/format.h"

// Each refusal maps to a fixed string literal, which the caller neither frees nor changes.
const char* describeArchiveRefusal(ArchiveRefusal refusal) {
    switch (refusal) {
    case ArchiveRefusal::None: return "no refusal";
    case ArchiveRefusal::RecordInUse: return "the reader's record already holds an open archive";
    case ArchiveRefusal::BadPath: return "no path, or a path of 1024 characters or more";
    case ArchiveRefusal::CannotOpenFile: return "the file cannot be opened";
    case ArchiveRefusal::CannotReadFile: return "the file cannot be read";
    // 2 GiB is 2^31 = 2,147,483,648 bytes, the same bound that key positions must stay below in
    // the texts further down.
    case ArchiveRefusal::FileTooLarge: return "the file is 2 GiB or larger";
    case ArchiveRefusal::NoImage: return "no memory image given";
    case ArchiveRefusal::TooShortForHeader: return "too short for an archive header";
    case ArchiveRefusal::NoSignature: return "no archive signature under either key";
    case ArchiveRefusal::UnknownVersion: return "format version above 5";
    case ArchiveRefusal::TableBlockPastEnd: return "table block runs past the end of the file";
    case ArchiveRefusal::TableOffsetPastBlock: return "a table starts past the end of the table block";
    case ArchiveRefusal::TableBlockKeyRange: return "the table block's key positions reach 2^31";
    case ArchiveRefusal::UnservedCodePage: return "names in a code page that cannot be served";
    case ArchiveRefusal::ImageTooLarge: return "a memory image below version 5 larger than 2 GiB";
    case ArchiveRefusal::NoMemory: return "no memory for the table block";
    case ArchiveRefusal::TableBlockShortRead: return "the table block cannot be read whole";
    case ArchiveRefusal::RootOutside: return "the root record lies outside the directory table";
    case ArchiveRefusal::ParentOutside: return "a directory's parent lies outside the directory table";
    case ArchiveRefusal::EntriesOutside: return "a directory's entries run past the file table";
    case ArchiveRefusal::EntryListedTwice: return "an entry is listed twice";
    case ArchiveRefusal::NameRecordOutside: return "a name record runs past the name table";
    case ArchiveRefusal::NameUnterminated: return "a stored name has no terminating zero";
    case ArchiveRefusal::DirectoryRecordOutside: return "a directory record lies outside the directory table";
    case ArchiveRefusal::DirectoryReachedTwice: return "a directory is reached twice";
    case ArchiveRefusal::FileDataPastEnd: return "a file's stored bytes run past the end of the archive";
    case ArchiveRefusal::FileKeyRange: return "a file's key positions reach 2^31";
    case ArchiveRefusal::FileDataInTableBlock: return "a file's stored bytes overlap the table block";
    case ArchiveRefusal::ParentNotInTree: return "a directory's parent is not a directory of the tree";
    case ArchiveRefusal::OwnAncestor: return "a directory is its own ancestor";
    case ArchiveRefusal::FilesShareBytes: return "two files share stored bytes";
    }
    // A value no check gives, cast from a number.
    return "unknown reason";
}

// Opens the archive the way a program would and closes it at once, reporting the reason it was
// refused, or None.
ArchiveRefusal checkArchiveFile(const char16_t* path) {
    // Value-initialized, so the record holds no open archive before the open starts.
    ArchiveReader reader{};
    // Starts as None; whatever openArchiveFile writes there is returned unchanged.
    ArchiveRefusal refusal = ArchiveRefusal::None;
    // No memory image is passed, so the file at path is read. The open's return value is ignored,
    // and only the refusal it reports is kept.
    openArchiveFile(&reader, path, nullptr, &refusal);
    // Closed whether or not the open succeeded, so the check leaves no archive open behind it.
    closeArchive(&reader);
    return refusal;
}
