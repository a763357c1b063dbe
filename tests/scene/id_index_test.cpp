// The drawing's id index against a plain map under the same run of sets and erases: erasing from a full run of
// collided slots must leave every other id findable.
#include "scene/id_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_map>

namespace zelt::draw {
namespace {

TEST(IdIndex, AnswersAsAMapThroughSetsAndErasesOfCollidingIds)
{
    std::mt19937 random(7);
    // Ids from a small range (0 among them) collide and revisit erased slots. Ids that first stay dense (each
    // below three times the count held, and a few, above the run's first id) and then come from a wide range
    // turn the table of dense ids into a sparse one with every id held carried over; a wide range is sparse
    // from its first id.
    const struct {
        std::uint32_t first, range;
        int denseSteps;
    } runs[] = {{0, 40, 0}, {0, 5000, 0}, {0, 4000000000u, 10000}, {0, 4000000000u, 0}, {1000000000u, 1, 20000}};
    for (const auto& run : runs) {
        const std::uint32_t range = run.range;
        IdIndex index;
        std::unordered_map<std::uint32_t, std::size_t> expected;
        for (int step = 0; step < 20000; ++step) {
            const std::uint32_t id =
                run.first + random() % (step < run.denseSteps ? std::uint32_t(3 * expected.size()) + 50 : range);
            if (random() % 3 == 0) {
                EXPECT_EQ(index.erase(id), expected.erase(id) == 1);
            } else {
                index.set(id, std::size_t(step));
                expected[id] = std::size_t(step);
            }
        }
        ASSERT_EQ(index.size(), expected.size());
        for (std::uint32_t id = run.first; id < run.first + std::min(range, 100000u) + 10; ++id) {
            const auto it = expected.find(id);
            EXPECT_EQ(index.position(id), it == expected.end() ? IdIndex::kNone : it->second) << "id " << id;
        }
        for (const auto& [id, position] : expected) EXPECT_EQ(index.position(id), position) << "id " << id;
        const IdIndex copy = index;
        index.clear();
        EXPECT_EQ(index.size(), 0u);
        EXPECT_EQ(copy.size(), expected.size());
        for (const auto& [id, position] : expected) {
            EXPECT_EQ(index.position(id), IdIndex::kNone);
            EXPECT_EQ(copy.position(id), position);
        }
    }
}

}  // namespace
}  // namespace zelt::draw
