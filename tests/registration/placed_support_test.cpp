// Which placed scans the block vouches for: those joined to the fixed scan through scans that are not blamed.
#include <gtest/gtest.h>

#include "registration/placed_support.h"

namespace zelt {
namespace {

// Small scan graphs, one per row, go through reachedThroughUnblamedScans, and the flags it returns
// must equal the row's own.
struct ReachCase {
    const char* what;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    // Indexed by the scan numbers used in edges, so the three need equal lengths; reached is the
    // expected answer.
    std::vector<std::uint8_t> reference, blamed, reached;
};

TEST(ReachedThroughUnblamedScans, AScanJoinedOnlyThroughBlamedScansIsNotReached)
{
    // With scan 1 blamed, the plain chain loses 1, 2 and 3; adding edges 0-3 and 3-2 wins back 3,
    // then 2, but never 1 itself.
    const std::vector<ReachCase> cases = {
        {"a chain from the reference", {{0, 1}, {1, 2}, {2, 3}}, {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
        {"a blamed scan cuts the chain behind it", {{0, 1}, {1, 2}, {2, 3}}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
        {"a second way round the blamed scan", {{0, 1}, {1, 2}, {0, 3}, {3, 2}}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 1}},
        {"joined only to blamed scans, on both sides", {{0, 1}, {1, 2}, {2, 3}, {1, 3}}, {1, 0, 0, 0}, {0, 1, 1, 0}, {1, 0, 0, 0}},
        {"no edge at all", {}, {1, 0}, {0, 0}, {1, 0}},
        {"edges naming no scan are ignored", {{0, 7}, {-1, 1}, {1, 1}}, {1, 0}, {0, 0}, {1, 0}},
        {"edges are read both ways", {{1, 0}, {2, 1}}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {"two references", {{0, 1}, {2, 3}}, {1, 0, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing whole vectors also fails a result of the wrong length.
        EXPECT_EQ(reachedThroughUnblamedScans(c.edges, c.reference, c.blamed), c.reached);
    }
}

}  // namespace
}  // namespace zelt
