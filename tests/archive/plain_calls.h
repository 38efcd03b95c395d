// Counts of the platform calls that the archive reader makes, and failures
// put into the allocator. The test program is linked with the platform's
// openPlainFile, seekPlainFile and allocateMemory wrapped (ld --wrap), so
// every call from the reader passes through here first.
#pragma once

struct PlainCalls {
    int opens = 0;
    int seeks = 0;
    // The allocation that fails, counted from 1 from now on; 0: none.
    int failAllocation = 0;
    int allocations = 0;
};

extern PlainCalls plainCalls;

// Starts counting afresh.
void resetPlainCalls();
