/*
 * Checks how guide lines are cast across a cloud from a point and direction, from selected lines
 * and from pairs of work planes. Each casting test supplies a span (centre and diagonal) that
 * places and sizes the guides, then inspects the segments written to the output vector. The scene
 * records are built in memory, with lines both stored and selected by index.
 */
#include "scene/vr_shared.h"
#include "ui/guide_casting.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace zelt::ui {
namespace {

constexpr double kEps = 1e-9;

void expectNear(const glm::dvec3& a, const glm::dvec3& b, const char* what)
{
    EXPECT_NEAR(glm::length(a - b), 0.0, 1e-7) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ")";
}

glm::dvec3 directionOf(const GuideLine& g) { return glm::normalize(g.b - g.a); }
// For unit vectors the cross product's length is the sine of the angle between them, so opposite
// directions pass as parallel too.
bool parallel(const glm::dvec3& a, const glm::dvec3& b) { return glm::length(glm::cross(a, b)) < 1e-9; }

struct Lines {
    VrShared shared;
    // Returns itself so that calls chain; the selection follows the order of the calls.
    Lines& add(glm::dvec3 a, glm::dvec3 b)
    {
        LineRecord r;
        r.a = a;
        r.b = b;
        shared.lines.push_back(r);
        shared.selectedLines.push_back(std::int32_t(shared.lines.size() - 1));
        return *this;
    }
};

TEST(GuideCasting, AGuideIsCentredOnTheCloudAndSpansItsDiagonalWithAMetreEachSide)
{
    const float lo[3] = {0, 0, 0}, hi[3] = {6, 8, 0};
    const double origin[3] = {1000, 2000, 10};
    // The box is relative to the origin: its middle (3, 4, 0) plus (1000, 2000, 10) gives the
    // centre, and its sides 6 and 8 give the diagonal 10.
    const GuideSpan span = guideSpanOf(lo, hi, origin);
    expectNear(span.centre, {1003, 2004, 10}, "centre");
    EXPECT_NEAR(span.diagonal, 10.0, kEps);

    std::vector<GuideLine> out;
    // The line runs along X through the centre, so its midpoint must slide from x = 0 to 1003. The
    // direction's length of 5 must not stretch the guide: 13 m is expected.
    castGuide(span, {0, 2004, 10}, {5, 0, 0}, out);
    castGuide(span, {0, 0, 0}, {0, 0, 0}, out);  // no direction: nothing
    ASSERT_EQ(out.size(), 1u);
    expectNear(0.5 * (out[0].a + out[0].b), {1003, 2004, 10}, "midpoint");
    EXPECT_NEAR(glm::length(out[0].b - out[0].a), 1.1 * 10.0 + 2.0, kEps);
}

TEST(GuideCasting, SidewaysFallsBackWhenTheLineIsAlongTheUp)
{
    struct Case { glm::dvec3 up, direction, expected; };
    // The normal case is direction x up: X x Z = -Y. Along the up that product is zero, so another
    // axis stands in: X when both are Z, Z when both are Y.
    for (const Case& c : {Case{{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
                          Case{{0, 0, 1}, {0, 0, 1}, glm::cross(glm::dvec3(0, 0, 1), glm::dvec3(1, 0, 0))},
                          Case{{0, 1, 0}, {0, 1, 0}, glm::cross(glm::dvec3(0, 1, 0), glm::dvec3(0, 0, 1))}})
        expectNear(guideSideways(c.up, c.direction), c.expected, "sideways");
}

TEST(GuideCasting, ACornerCastsOneGuideAlongTheNormalOfItsTwoLines)
{
    Lines l;
    l.add({0, 0, 0}, {4, 0, 0}).add({4, 0, 0}, {4, 3, 0});
    std::vector<GuideLine> guides;
    guidesFromLines(l.shared, {{2, 1, 0}, 10.0}, GuidePerpendicularAtEnds, 1.0, guides);
    ASSERT_EQ(guides.size(), 3u) << "the free end of each line and one at the corner";
    EXPECT_TRUE(parallel(directionOf(guides[0]), {0, 1, 0})) << "free end of the first line, sideways in its plane";
    EXPECT_TRUE(parallel(directionOf(guides[1]), {0, 0, 1})) << "the corner's riser";
    EXPECT_TRUE(parallel(directionOf(guides[2]), {1, 0, 0})) << "free end of the second line";
    // The corner guide passes through the corner.
    const glm::dvec3 d = directionOf(guides[1]);
    EXPECT_NEAR(glm::length(glm::cross(glm::dvec3(4, 0, 0) - guides[1].a, d)), 0.0, 1e-7);
}

TEST(GuideCasting, CollinearNeighboursShareOnePerpendicularAtTheirJoint)
{
    Lines l;
    l.add({4, 0, 0}, {8, 0, 0}).add({0, 0, 0}, {4, 0, 0});  // selection order differs from index order
    std::vector<GuideLine> guides;
    // Collinear lines have a zero cross product, so the joint has no corner normal to follow, yet
    // it must still get one guide, not two.
    guidesFromLines(l.shared, {{4, 0, 0}, 10.0}, GuidePerpendicularAtEnds, 1.0, guides);
    EXPECT_EQ(guides.size(), 3u) << "two free ends and one at the shared end";
}

TEST(GuideCasting, AVerticalLineCastsItsParallelsSidewaysAgainstX)
{
    Lines l;
    l.add({1, 1, 0}, {1, 1, 5});
    l.shared.lines.push_back({});  // an unselected record and an invalid index are passed over
    l.shared.selectedLines.push_back(99);
    std::vector<GuideLine> guides;
    guidesFromLines(l.shared, {{1, 1, 2.5}, 10.0}, GuideParallelPair, 2.0, guides);
    ASSERT_EQ(guides.size(), 2u);
    // D x X for D = +Z is +Y: the pair stands 2 m either side along Y.
    expectNear(0.5 * (guides[0].a + guides[0].b), {1, 3, 2.5}, "plus side");
    expectNear(0.5 * (guides[1].a + guides[1].b), {1, -1, 2.5}, "minus side");
}

TEST(GuideCasting, WorkPlanePairsCrossAlongTheirIntersectionAndParallelOnesAreSkipped)
{
    VrShared shared;
    auto plane = [](glm::dvec3 normal, glm::dvec3 point) {
        WorkPlane p;
        // Elements 8 to 10 take the normal and 12 to 14 a point on the plane.
        for (int k = 0; k < 3; ++k) p.frame[8 + k] = normal[k], p.frame[12 + k] = point[k];
        return p;
    };
    // Cloud-relative planes z = 1, z = 3 (parallel) and x = 2.
    shared.workPlanes = {plane({0, 0, 2}, {5, 5, 1}), plane({0, 0, 1}, {0, 0, 3}), plane({1, 0, 0}, {2, 7, 0})};
    const double origin[3] = {100, 200, 0};
    std::vector<GuideLine> guides;
    // Of the three pairs, z = 1 with z = 3 never meets; each of them crosses x = 2 along Y. The
    // origin shifts that x to 102. The first normal has length 2, so normals need not be unit
    // vectors.
    EXPECT_EQ(guidesFromWorkPlanePairs(shared, {{100, 200, 0}, 10.0}, origin, guides), 2);
    ASSERT_EQ(guides.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(parallel(directionOf(guides[i]), {0, 1, 0}));
        EXPECT_NEAR(guides[i].a.x, 102.0, 1e-9) << "on x = 2 in world";
    }
    EXPECT_NEAR(guides[0].a.z, 1.0, 1e-9);
    EXPECT_NEAR(guides[1].a.z, 3.0, 1e-9);

    // Without x = 2 only the parallel pair is left.
    shared.workPlanes.pop_back();
    EXPECT_EQ(guidesFromWorkPlanePairs(shared, {{0, 0, 0}, 10.0}, origin, guides), 0);
}

}  // namespace
}  // namespace zelt::ui
