#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// Faulting a buffer in ahead keeps what it holds, whatever the range: pages written already, pages never
// touched (they read as zero), ends that fall inside a page, a range too small to hold a whole page.
TEST(PageMemory, FaultingPagesInKeepsWhatTheyHold)
{
    constexpr std::size_t kBytes = std::size_t(6) << 20;
    struct Range {
        const char* what;
        std::size_t at, bytes;
    };
    const Range ranges[] = {
        {"the whole buffer", 0, kBytes},
        {"ends inside pages", 100, kBytes / 2 + 3},
        {"less than a page", 4000, 300},
        {"nothing", 12, 0},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.what);
        auto* pages = static_cast<std::uint8_t*>(zelt::platform::allocatePages(kBytes));
        ASSERT_NE(pages, nullptr);
        // Every other 64 KiB written, the rest left untouched.
        for (std::size_t i = 0; i < kBytes; ++i)
            if ((i >> 16) % 2 == 0) pages[i] = std::uint8_t(i * 7 + 1);
        zelt::platform::faultInPages(pages + r.at, r.bytes);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kBytes; ++i)
            wrong += pages[i] != ((i >> 16) % 2 == 0 ? std::uint8_t(i * 7 + 1) : 0);
        EXPECT_EQ(wrong, 0u);
        zelt::platform::freePages(pages, kBytes);
    }
    zelt::platform::faultInPages(nullptr, kBytes);
}

}  // namespace
