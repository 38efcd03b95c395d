#include "platform/platform.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Large blocks freed and taken again in every order: each block taken holds
// the size asked for and is held by one owner at a time.
TEST(MemoryTest, FreedLargeBlocksServeLaterAllocationsWhole) {
    const size_t sizes[] = {1 << 20, 100 * 1024, 3 << 20, 64 * 1024, 1 << 20, 5 << 20, 200 * 1024};
    std::vector<void*> held;
    for (int round = 0; round < 3; ++round) {
        for (size_t size : sizes) {
            void* block = allocateMemory(size, __FILE__, __LINE__);
            ASSERT_NE(block, nullptr);
            EXPECT_GE(malloc_usable_size(block), size);
            std::memset(block, round, size);
            held.push_back(block);
        }
        EXPECT_EQ(std::set<void*>(held.begin(), held.end()).size(), held.size());
        // Free all but two, in a different order each round.
        if (round % 2 == 0) {
            std::sort(held.begin(), held.end());
        } else {
            std::sort(held.rbegin(), held.rend());
        }
        while (held.size() > 2) {
            freeMemory(held.back());
            held.pop_back();
        }
    }
    for (void* block : held) freeMemory(block);
    freeMemory(nullptr);
}

}  // namespace
