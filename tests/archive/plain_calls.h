// Counts of the platform calls that the archive reader makes, and failures
// put into the allocator, the seeks and the looks at an open file. The test
// program is linked with the platform's openPlainFile, seekPlainFile,
// identifyOpenPlainFile and allocateMemory wrapped (ld --wrap), so every
// call from the reader passes through here first; so are the system's
// stat, lstat and opendir as the platform calls them.
#pragma once

#include <string>

struct PlainCalls {
    int opens = 0;
    int seeks = 0;
    // Paths looked up on disk (stat, lstat) and folders read (opendir).
    int stats = 0;
    int folderReads = 0;
    // The allocation that fails, counted from 1 from now on; 0: none.
    int failAllocation = 0;
    // The same for a seek, and for a look at an open file's identity.
    int failSeek = 0;
    int failIdentify = 0;
    int identifies = 0;
    int allocations = 0;
    // A file the reader opens by this path is opened from `openedFrom`
    // instead: an archive where a test cannot put one, at the drive's root.
    std::u16string openedAs{};
    std::u16string openedFrom{};
};

extern PlainCalls plainCalls;

// Starts counting afresh.
void resetPlainCalls();
