// How the platform's loaders read a file: always through the installed
// file-operation table, so that an archive can serve it. Shared by both
// backends, so a file that fails to load in the real window fails headless.
#pragma once

#include <cstdint>
#include <vector>

// A picture: the file is first opened and closed to test that it exists
// (a missing one is reported to the error log as "画像ファイル %s がありません"),
// then opened again and read whole. False when the file can't be read;
// found (when given) tells whether it could at least be opened.
bool readPictureFile(const char16_t* path, std::vector<uint8_t>& bytes, bool* found = nullptr);

// A sound or music file: open, seek to the end, tell the size, seek back,
// read one block of the whole size, close. False when it can't be read;
// found as above.
bool readWholeFile(const char16_t* path, std::vector<uint8_t>& bytes, bool* found = nullptr);
