// The trim, extend, lengthen and offset kernels on their own: the cases the golden scripts cannot show
// (radii, shared points, far boundaries, splines).
#include <cmath>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "cad/cad_curve_queries.h"
#include "cad/cad_trim_kernels.h"
#include "cad/cmd_trim.h"
#include "drawing_fixture.h"

namespace zelt::draw {
namespace {

using namespace fixture;


struct KernelFixture : DrawingFixture {
    KernelFixture() { resetTrimSettings(); }
    double radiusOf(std::uint32_t id) { return circleFrame(id).radius; }
};


TEST(TrimKernel, CrossingsAtTheEndsAndItselfDoNotCount)
{
    KernelFixture f;
    const std::uint32_t l = f.line(0, 0, 10, 0);
    const std::uint32_t touching = f.line(10, -1, 10, 1);
    EXPECT_FALSE(trimAtEdges(f.d, l, {l, touching}, {5, 0, 0}, &f.error));
    EXPECT_EQ(f.error, "it does not cross the cutting edges");
    const std::uint32_t t = f.d.addText(KindText, f.pt(0, 0), "x", 1, 0, {0, 0, 1}, 0, 0);
    EXPECT_FALSE(trimAtEdges(f.d, t, {l}, {0, 0, 0}, &f.error));
    EXPECT_EQ(f.error, "a note is not trimmed");
    EXPECT_FALSE(trimAtEdges(f.d, 4242, {l}, {0, 0, 0}, &f.error));
    EXPECT_EQ(f.error, "nothing picked");
}

TEST(TrimKernel, SplinePieceAtAnEndIsSplitOff)
{
    KernelFixture f;
    const std::uint32_t s = f.d.addSpline({f.pt(0, 0), f.pt(4, 2), f.pt(8, 0), f.pt(12, 2)}, false);
    const std::uint32_t edge = f.line(6, -5, 6, 5);
    ASSERT_TRUE(trimAtEdges(f.d, s, {edge}, {1, 0.5, 0}, &f.error)) << f.error;
    // The start piece went: one spline remains, from the crossing to the old end.
    std::size_t splines = 0;
    for (const Entity& e : f.d.entities)
        if (e.k == KindSpline) {
            ++splines;
            EXPECT_NEAR(pointOrOrigin(f.d, e.pts.front()).x, 6.0, 1e-3);
            expectNear(pointOrOrigin(f.d, e.pts.back()), {12, 2, 0});
        }
    EXPECT_EQ(splines, 1u);
    EXPECT_TRUE(f.d.check());
}

TEST(TrimKernel, ClosedShapesLoseThePickedPieceBetweenTwoCrossings)
{
    KernelFixture f;
    const std::uint32_t sq = f.d.addPolyline({f.pt(0, 0), f.pt(4, 0), f.pt(4, 4), f.pt(0, 4)}, true);
    const std::uint32_t cut = f.line(2, -1, 2, 5);
    ASSERT_TRUE(trimAtEdges(f.d, sq, {cut}, {4, 2, 0}, &f.error)) << f.error;
    const Entity& e = *f.d.findEntity(sq);
    EXPECT_FALSE(e.f & kEntityClosed);
    EXPECT_NEAR(f.d.entityLength(e), 8.0, 1e-9);  // the left U of the square stays
    for (std::uint32_t id : e.pts) EXPECT_LE(pointOrOrigin(f.d, id).x, 2.0 + 1e-9);
    const std::uint32_t el = f.d.addEllipse(f.pt(20, 0), f.pt(24, 0), 0.5, {0, 0, 1}, 0, 0);
    const std::uint32_t v = f.line(20, -3, 20, 3);
    ASSERT_TRUE(trimAtEdges(f.d, el, {v}, {24, 0, 0}, &f.error)) << f.error;
    EXPECT_NEAR(f.d.findEntity(el)->a0, kPi / 2, 1e-6);
    EXPECT_NEAR(f.d.findEntity(el)->a1, 3 * kPi / 2, 1e-6);
    EXPECT_TRUE(f.d.check());
}

TEST(TrimKernel, EndlessLinesAreCutAlongTheirWholeLength)
{
    KernelFixture f;
    const std::uint32_t far = f.line(5000, -1, 5000, 1);
    const std::uint32_t near = f.line(10, -1, 10, 1);
    // An XLine picked beyond the last crossing, 5 km out: a ray pointing back from that crossing remains.
    const std::uint32_t x = f.d.addConstructionLine(KindXLine, f.pt(0, 0), f.pt(1, 0));
    ASSERT_TRUE(trimAtEdges(f.d, x, {far}, {6000, 0, 0}, &f.error)) << f.error;
    EXPECT_EQ(f.d.findEntity(x)->k, KindRay);
    expectNear(f.at(x, 0), {5000, 0, 0}, 1e-6);
    EXPECT_LT(f.at(x, 1).x, 5000.0);
    // That ray picked between its base and the crossing at x = 10: the piece between goes, and the ray
    // now starts at 10, still pointing back.
    ASSERT_TRUE(trimAtEdges(f.d, x, {far, near}, {100, 0, 0}, &f.error)) << f.error;
    std::size_t rays = 0;
    for (const Entity& e : f.d.entities) rays += e.k == KindRay;
    EXPECT_EQ(rays, 1u);
    bool found = false;
    for (const Entity& e : f.d.entities)
        if (e.k == KindRay) {
            expectNear(pointOrOrigin(f.d, e.pts[0]), {10, 0, 0}, 1e-6);
            EXPECT_LT(pointOrOrigin(f.d, e.pts[1]).x, 10.0);
            found = true;
        }
    EXPECT_TRUE(found);
    // A ray picked beyond its last crossing becomes a line from its base to that crossing.
    const std::uint32_t r = f.d.addConstructionLine(KindRay, f.pt(0, 5), f.pt(1, 5));
    const std::uint32_t wall = f.line(3000, 0, 3000, 10);
    ASSERT_TRUE(trimAtEdges(f.d, r, {wall}, {4000, 5, 0}, &f.error)) << f.error;
    EXPECT_EQ(f.d.findEntity(r)->k, KindLine);
    expectNear(f.at(r, 1), {3000, 5, 0}, 1e-6);
    EXPECT_TRUE(f.d.check());
}

TEST(ExtendKernel, EndlessBoundaryFarAwayAndArcsByAngle)
{
    KernelFixture f;
    const std::uint32_t l = f.line(0, 0, 1, 0);
    // A construction line 5 km away still stops the extension.
    const std::uint32_t far = f.d.addConstructionLine(KindXLine, f.pt(5000, 0), f.pt(5000, 1));
    ASSERT_TRUE(extendTo(f.d, l, {far}, {0.5, 0, 0}, &f.error));  // exactly halfway: the last point moves
    expectNear(f.at(l, 1), {5000, 0, 0}, 1e-6);
    expectNear(f.at(l, 0), {0, 0, 0});
    // An arc: its circle's crossings on the arc itself are ignored; it turns on to the boundary.
    const std::uint32_t arc = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    const std::uint32_t edge = f.line(0, -2, 0, 2);
    ASSERT_TRUE(extendTo(f.d, arc, {edge}, {-1, 0.1, 0}, &f.error)) << f.error;
    expectNear(f.at(arc, 2), {0, -1, 0});
    expectNear(f.at(arc, 0), {1, 0, 0});
    EXPECT_FALSE(extendTo(f.d, l, {}, {0, 0, 0}, &f.error));
    EXPECT_EQ(f.error, "it does not reach any boundary");
}

TEST(LengthenKernel, ModesSharedEndsAndRefusals)
{
    KernelFixture f;
    const std::uint32_t shared = f.pt(10, 0);
    const std::uint32_t a = f.d.addLine(f.pt(0, 0), shared);
    const std::uint32_t b = f.d.addLine(shared, f.pt(10, 5));
    // Percent 100 keeps the length but still gives the line its own end point.
    ASSERT_TRUE(lengthen(f.d, a, {9, 0, 0}, LengthenPercent, 100, &f.error));
    EXPECT_NE(f.d.findEntity(a)->pts[1], shared);
    ASSERT_TRUE(lengthen(f.d, a, {9, 0, 0}, LengthenDelta, 2, &f.error));
    expectNear(f.at(a, 1), {12, 0, 0});
    expectNear(f.at(b, 0), {10, 0, 0});
    EXPECT_FALSE(lengthen(f.d, a, {9, 0, 0}, LengthenDelta, -12, &f.error));
    EXPECT_EQ(f.error, "that would leave nothing of it");
    EXPECT_FALSE(lengthen(f.d, a, {9, 0, 0}, LengthenTotal, std::nan(""), &f.error));
    const std::uint32_t arc = f.d.addArc(f.pt(1, 0), f.pt(0, 1), f.pt(-1, 0));
    ASSERT_TRUE(lengthen(f.d, arc, {1, 0.1, 0}, LengthenTotal, kPi / 2, &f.error));  // the start end moves
    expectNear(f.at(arc, 0), {0, 1, 0});
    expectNear(f.at(arc, 2), {-1, 0, 0});
    EXPECT_FALSE(lengthen(f.d, arc, {-1, 0, 0}, LengthenTotal, 2 * kPi, &f.error));
    EXPECT_EQ(f.error, "that would close it round");
    const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 1, {0, 0, 1});
    EXPECT_FALSE(lengthen(f.d, c, {1, 0, 0}, LengthenDelta, 1, &f.error));
    EXPECT_EQ(f.error, "lengthen works on lines, arcs and open polylines");
}

TEST(OffsetKernel, CirclesArcsAndRefusals)
{
    KernelFixture f;
    const glm::dvec3 n(0, 0, 1);
    const std::uint32_t c = f.d.addCircle(f.pt(0, 0), 0.5, n);
    EXPECT_FALSE(offsetEntity(f.d, c, {0.1, 0, 0}, n, false, &f.error));
    EXPECT_EQ(f.error, "it would have no radius");
    ASSERT_TRUE(offsetEntity(f.d, c, {2, 0, 0}, n, false, &f.error));
    EXPECT_NEAR(f.d.entities.back().r, 1.5, 1e-12);
    ASSERT_TRUE(offsetEntity(f.d, c, {0, 3, 0}, n, true, &f.error));
    EXPECT_NEAR(f.d.entities.back().r, 3.0, 1e-12);
    const std::uint32_t arc = f.d.addArc(f.pt(11, 0), f.pt(10, 1), f.pt(9, 0));
    ASSERT_TRUE(offsetEntity(f.d, arc, {10, 5, 0}, n, false, &f.error));
    EXPECT_NEAR(f.radiusOf(f.d.entities.back().id), 2.0, 1e-9);
    const std::uint32_t up = f.d.addLine(f.d.createPoint({0, 0, 0}), f.d.createPoint({0, 0, 3}));
    EXPECT_FALSE(offsetEntity(f.d, up, {1, 0, 0}, n, false, &f.error));
    EXPECT_EQ(f.error, "the line runs along the plane's normal");
    EXPECT_FALSE(offsetEntity(f.d, 4242, {1, 0, 0}, n, false, &f.error));
}

TEST(OffsetKernel, PolylinesMitredCollinearAndClosed)
{
    KernelFixture f;
    const glm::dvec3 n(0, 0, 1);
    // Two collinear segments: the joint stays at the moved end of the first.
    const std::uint32_t straight = f.d.addPolyline({f.pt(0, 0), f.pt(5, 0), f.pt(10, 0)}, false);
    ASSERT_TRUE(offsetEntity(f.d, straight, {3, 1, 0}, n, false, &f.error));
    expectNear(f.at(f.d.entities.back().id, 1), {5, 1, 0});
    // An anticlockwise square and a point inside: the copy lies inside, closed, corners mitred.
    const std::uint32_t sq = f.d.addPolyline({f.pt(0, 10), f.pt(4, 10), f.pt(4, 14), f.pt(0, 14)}, true);
    ASSERT_TRUE(offsetEntity(f.d, sq, {2, 11, 0}, n, false, &f.error));
    const Entity& copy = f.d.entities.back();
    EXPECT_TRUE(copy.f & kEntityClosed);
    ASSERT_EQ(copy.pts.size(), 4u);
    expectNear(pointOrOrigin(f.d, copy.pts[0]), {1, 11, 0});
    expectNear(pointOrOrigin(f.d, copy.pts[2]), {3, 13, 0});
    // In a vertical work plane (normal +Y) the copy stays in that plane.
    const std::uint32_t wall = f.d.addPolyline({f.d.createPoint({0, 0, 0}), f.d.createPoint({4, 0, 0}),
                                                f.d.createPoint({4, 0, 4})},
                                               false);
    ASSERT_TRUE(offsetEntity(f.d, wall, {2, 0, 1}, {0, 1, 0}, false, &f.error));
    for (std::uint32_t id : f.d.entities.back().pts) EXPECT_NEAR(pointOrOrigin(f.d, id).y, 0.0, 1e-12);
    expectNear(f.at(f.d.entities.back().id, 1), {3, 0, 1});
}

}  // namespace
}  // namespace zelt::draw
