// A temporary folder tree standing for drive Z:, made the current directory
// for the length of a test, with the archive module back in its state at
// program start before and after. Archives in it are written by the
// project's packer.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/internal.h"
#include "tests/archive/fixtures.h"

// Closes every file and search handle the module still holds, empties the
// cache and forgets the remembered archive and the extension.
void resetArchiveModule();

class DriveFolderTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::filesystem::path previous;

    void SetUp() override;
    void TearDown() override;

    // Writes under the folder, making folders as needed.
    void writePlain(const std::string& relative, const std::string& contents);
    void writeArchiveFile(const std::string& relative, const ArchiveSource& root,
                          const ArchiveOptions& options = {});
    // The folder as the archive reader spells it: Z:\TMP\ARCHIVE-TEST-...
    std::u16string upperFolder() const;
    // The cache entry opened under this name, or null.
    static CachedArchive* cachedArchive(const std::u16string& name);
};

// Sets the file's modification time an hour back, as an installed game's
// archive has it: a write in place then gives it other times even where
// the file system's clock ticks coarsely (docs/archive-files.md).
void ageFile(const std::filesystem::path& path);

std::u16string widen(const std::string& text);
// The whole file through the reader's file table, "<none>" when it does not
// open, "<short>" when it reads short of its size.
std::string readThroughTable(const std::u16string& path);
// A file of the given name and content, with stored dates.
ArchiveSource textFile(const std::string& name, const std::string& content);
