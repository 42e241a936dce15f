#include "platform/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kestrova::platform;

namespace {

#if defined(__GLIBC__) && !defined(KESTROVA_ADDRESS_SANITIZER)
// How many freed blocks of the main thread's heap wait to be filed away, as the C library reports them.
// Reading the report allocates nothing, which would file blocks away itself: the stream writes into a
// buffer of its own, unbuffered, opened before the blocks are freed.
class WaitingBlocks {
public:
    WaitingBlocks()
        : m_stream(fmemopen(m_text, sizeof m_text, "w")) {
        setvbuf(m_stream, nullptr, _IONBF, 0);
    }
    ~WaitingBlocks() { std::fclose(m_stream); }
    long count() {
        std::rewind(m_stream);
        malloc_info(0, m_stream);
        std::fputc('\0', m_stream);
        // The first heap is the main thread's.
        const char *unsorted = std::strstr(m_text, "<unsorted ");
        const char *count = unsorted ? std::strstr(unsorted, "count=\"") : nullptr;
        return count ? std::strtol(count + 7, nullptr, 10) : 0;
    }

private:
    static inline char m_text[1 << 20];
    FILE *m_stream;
};
#endif

// The blocks of a long menu's rows, freed on the main thread between rows that stay, wait for a later
// allocation to file them away; filing them away leaves next to none for the next menu to pay for.
TEST(FreedMemoryTest, BlocksFreedBetweenOthersAreFiledAwayBeforeTheNextAllocation) {
#if defined(__GLIBC__) && !defined(KESTROVA_ADDRESS_SANITIZER)
    constexpr std::size_t kBlocks = 200'000;
    WaitingBlocks waiting;
    std::vector<void *> blocks(kBlocks);
    // Larger than the library's quick lists, in sizes that no allocation below asks for.
    for (std::size_t index = 0; index < kBlocks; ++index)
        blocks[index] = std::malloc(200 + index % 7 * 112);
    for (std::size_t index = 0; index < kBlocks; index += 2)
        std::free(blocks[index]);
    ASSERT_GT(waiting.count(), 50'000);

    EXPECT_TRUE(sortFreedBlocks(std::chrono::seconds(30)));
    EXPECT_LT(waiting.count(), 10'000) << "at most what one allocation walks is left";

    for (std::size_t index = 1; index < kBlocks; index += 2)
        std::free(blocks[index]);
#else
    GTEST_SKIP() << "only the C library's own allocator files freed blocks away later";
#endif
}

} // namespace
