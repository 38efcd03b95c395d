// What every fuzz target shares: reading the fuzzer's bytes as numbers and
// texts (past the end they read as zeros, so any input is a valid script),
// the check that stops a run, and a scratch folder of the process's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The libFuzzer entry point that each target defines; the replay main calls
// it for saved inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

struct FuzzInput {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool empty() const { return at >= size; }
    uint8_t byte();
    uint16_t u16();
    uint32_t u32();
    // A length byte, then that many bytes (fewer at the end of the input).
    std::string text();
    // Up to count bytes.
    std::vector<uint8_t> bytes(size_t count);
};

// Stops the run with a message when an invariant does not hold; libFuzzer
// and the replay main both report the abort as a failure.
void fuzzCheck(bool holds, const char* what);

// Text in the platform's code page as wide text: converted when it is valid
// Shift-JIS, else byte by byte, so that every byte string reaches the reader.
std::u16string wideOf(const std::string& text);

// A folder under /tmp named by the process id in upper case, so that paths
// resolved through drive Z: match it without a case-blind scan. It is made
// the current directory and removed when the process ends.
std::filesystem::path enterScratchFolder(const char* purpose);
// Whether the path's full form lies inside the scratch folder. The targets
// open plain files and probe archives only there, so that no input reaches
// a device or a system file.
bool insideScratchFolder(const char16_t* path);
// Letters and digits of the text, or "dat" when none: an extension that
// cannot lead an archive probe out of its folder.
std::u16string plainExtension(const std::u16string& text);
void writeWholeFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
