/*
 * Runs closedLoopLines over a table of segment lists and checks that the segments on closed loops
 * come back in the order given, with their ends unchanged. A case names its expected survivors by
 * index, so one loop can compare them for the whole table.
 */
#include "model/limit_line_loops.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

LimitSegment seg(float ax, float ay, float bx, float by) { return {glm::vec3(ax, ay, 0), glm::vec3(bx, by, 0)}; }

TEST(LimitLineLoops, KeepsTheSegmentsOnClosedLoopsInTheirOrder)
{
    // A right triangle with corners (0,0), (4,0) and (0,3), each end repeated exactly as the next
    // start; several cases mix other lines among its segments.
    const std::vector<LimitSegment> triangle = {seg(0, 0, 4, 0), seg(4, 0, 0, 3), seg(0, 3, 0, 0)};
    struct Case {
        const char* lines;
        std::vector<LimitSegment> given;
        std::vector<std::size_t> kept;  // indices into `given`
    } cases[] = {
        {"none", {}, {}},
        {"one open line", {seg(0, 0, 10, 0)}, {}},
        {"an open chain", {seg(0, 0, 1, 0), seg(1, 0, 1, 1), seg(1, 1, 2, 1)}, {}},
        {"a triangle", triangle, {0, 1, 2}},
        {"a triangle with a tail at a corner", {triangle[0], seg(4, 0, 9, 0), seg(9, 0, 9, 5), triangle[1], triangle[2]},
         {0, 3, 4}},
        {"a triangle and a line apart", {seg(20, 0, 20, 9), triangle[0], triangle[1], triangle[2]}, {1, 2, 3}},
        {"two triangles apart", {triangle[0], triangle[1], triangle[2], seg(10, 0, 14, 0), seg(14, 0, 10, 3), seg(10, 3, 10, 0)},
         {0, 1, 2, 3, 4, 5}},
        {"ends a few millimetres apart close", {seg(0, 0, 4, 0), seg(4.004f, 0, 0, 3), seg(0, 3.003f, 0, 0.002f)}, {0, 1, 2}},
        {"ends a metre apart do not", {seg(0, 0, 4, 0), seg(5, 0, 0, 3), seg(0, 3, 0, 0)}, {}},
        {"a segment of no length bounds nothing", {triangle[0], seg(2, 2, 2, 2), triangle[1], triangle[2]}, {0, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const std::vector<LimitSegment> closed = closedLoopLines(c.given);
        // A size mismatch ends the test here, because the loop below uses positions in `closed` to
        // index `kept`.
        ASSERT_EQ(closed.size(), c.kept.size());
        for (std::size_t i = 0; i < closed.size(); ++i) {
            // Equality is exact: ends joined across a gap must come back as given, 4.004 and not
            // 4.
            EXPECT_EQ(closed[i].a, c.given[c.kept[i]].a);
            EXPECT_EQ(closed[i].b, c.given[c.kept[i]].b);
        }
    }
}

}  // namespace
}  // namespace zelt
