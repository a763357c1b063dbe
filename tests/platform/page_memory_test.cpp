#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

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

// Giving back many ranges at once empties exactly their whole pages, however many ranges there are (more than one
// call of the system takes) and wherever their ends fall; the bytes outside them keep what they held.
TEST(PageMemory, GivingBackRangesEmptiesOnlyTheirWholePages)
{
    constexpr std::size_t kPage = 4096;
    struct Case {
        const char* what;
        std::size_t ranges;  // one every three pages
        std::size_t startInPage, bytes;
    };
    const Case cases[] = {
        {"one page-aligned range", 1, 0, 2 * kPage},
        {"ends inside pages", 5, 100, 2 * kPage + 7},
        {"less than a page each", 8, 10, kPage - 20},
        {"more ranges than one call takes", 2500, 0, kPage},
        {"no range", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t bytes = (3 * std::max<std::size_t>(c.ranges, 1) + 1) * kPage;
        auto* pages = static_cast<std::uint8_t*>(zelt::platform::allocatePages(bytes));
        ASSERT_NE(pages, nullptr);
        zelt::platform::useSmallPages(pages, bytes);
        for (std::size_t i = 0; i < bytes; ++i) pages[i] = std::uint8_t(i * 7 + 1);
        std::vector<zelt::platform::PageRange> ranges;
        std::vector<bool> emptied(bytes, false);
        for (std::size_t r = 0; r < c.ranges; ++r) {
            const std::size_t at = 3 * r * kPage + c.startInPage;
            ranges.push_back({pages + at, c.bytes});
            for (std::size_t i = (at + kPage - 1) / kPage * kPage; i + kPage <= at + c.bytes; i += kPage)
                std::fill(emptied.begin() + std::ptrdiff_t(i), emptied.begin() + std::ptrdiff_t(i + kPage), true);
        }
        zelt::platform::releasePageRanges(ranges.data(), ranges.size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += pages[i] != (emptied[i] ? 0 : std::uint8_t(i * 7 + 1));
        EXPECT_EQ(wrong, 0u);
        zelt::platform::freePages(pages, bytes);
    }
}

}  // namespace
