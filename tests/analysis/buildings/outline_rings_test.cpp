// Outline rings with their arc lengths, the split of corner sequences into loops, and the assembly of loops
// into faces with holes.
#include "analysis/buildings/outline_rings.h"

#include <gtest/gtest.h>

namespace zelt::buildings {
namespace {

TEST(OutlineRing, PathsForwardAlongTheRing)
{
    OutlineRing r;
    r.assign({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_DOUBLE_EQ(r.perimeter, 40);
    std::size_t edge = 9;
    double t = -1;
    EXPECT_DOUBLE_EQ(r.closestPoint({5, -2}, edge, t), 2);
    EXPECT_EQ(edge, 0u);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_DOUBLE_EQ(r.arcPosition(1, 0.25), 12.5);

    Ring path;
    r.pathBetween(35, 12.5, false, {0, 5}, {10, 2.5}, path);
    EXPECT_EQ(path, (Ring{{0, 5}, {0, 0}, {10, 0}, {10, 2.5}})) << "forward over the ring's start";
    r.pathBetween(5, 5, false, {5, 0}, {5, 0}, path);
    EXPECT_EQ(path.size(), 2u) << "s = e: the start and the end only";
    r.pathBetween(10, 10, true, {10, 0}, {10, 0}, path);
    EXPECT_EQ(path, (Ring{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}})) << "once round, a point at s not repeated";
    OutlineRing empty;
    EXPECT_EQ(empty.closestPoint({0, 0}, edge, t), 1e300);
}

TEST(OutlineRing, LoopsAndFacesWithHoles)
{
    std::vector<CornerRing> loops;
    splitLoops({0, 1, 2, 0, 3, 4}, loops);
    EXPECT_EQ(loops, (std::vector<CornerRing>{{0, 1, 2}, {0, 3, 4}}));

    // An outer square 0..10 (corners 0-3), a hole 4..6 inside it (4-7, clockwise), a hole far outside (8-11).
    const std::vector<Point2> corners{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {4, 4}, {4, 6}, {6, 6}, {6, 4},
                                      {20, 20}, {20, 22}, {22, 22}, {22, 20}};
    std::vector<RingFace> faces{RingFace{{9}, {}}};  // a face the list held before
    assembleFaces(corners, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}, faces);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_TRUE(faces[0].holes.empty()) << "a face the list already held gets no hole";
    EXPECT_EQ(faces[1].outer, (CornerRing{0, 1, 2, 3}));
    EXPECT_EQ(faces[1].holes, (std::vector<CornerRing>{{4, 5, 6, 7}})) << "the hole outside every face is dropped";
}

}  // namespace
}  // namespace zelt::buildings
