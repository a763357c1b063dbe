// Ordering lines into a face outline: closed loops, gaps closed by connectors (nearest ends first), the
// texts of outlines that cannot make a face, and the tolerance at its edge.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "render/face_loop.h"

namespace zelt {
namespace {

using P = glm::dvec3;

struct LoopCase {
    const char* name;
    std::vector<FaceSegment> segments;
    std::size_t corners;      // 0: the loop fails
    std::size_t connectors;
    const char* error;        // the text on failure
};

TEST(FaceLoop, OutlinesByShapeGiveTheirCornersConnectorsOrText)
{
    const P a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    const std::vector<LoopCase> cases = {
        {"closed square in order", {{a, b}, {b, c}, {c, d}, {d, a}}, 4, 0, nullptr},
        {"closed square shuffled and reversed", {{c, b}, {d, a}, {b, a}, {c, d}}, 4, 0, nullptr},
        {"U of three lines", {{a, b}, {b, c}, {c, d}}, 4, 1, nullptr},
        {"two disjoint lines", {{a, b}, {c, d}}, 4, 2, nullptr},
        {"two lines sharing an end", {{a, b}, {b, c}}, 3, 1, nullptr},
        {"one line", {{a, b}}, 0, 0, "Create Face: select at least 2 lines (a loop, chain, or 2 lines)"},
        {"two overlapping lines", {{a, b}, {b, a}}, 0, 0, "Create Face: need at least 3 edges to form a loop"},
        {"square with a hanging line, walked into it",
         {{a, b}, {b, c}, {c, d}, {d, a}, {a, P(-1, -1, 0)}}, 0, 0, "Create Face: could not close the loop"},
        {"square with a hanging line, walked past it",
         {{b, c}, {c, d}, {d, a}, {a, b}, {a, P(-1, -1, 0)}}, 0, 0,
         "Create Face: selection isn't a single connectable loop"},
    };
    for (const LoopCase& k : cases) {
        SCOPED_TRACE(k.name);
        const FaceLoop loop = buildFaceLoop(k.segments);
        if (k.corners == 0) {
            ASSERT_TRUE(loop.error.has_value());
            EXPECT_EQ(*loop.error, k.error);
            EXPECT_TRUE(loop.vertices.empty());
            continue;
        }
        ASSERT_FALSE(loop.error.has_value()) << *loop.error;
        EXPECT_EQ(loop.vertices.size(), k.corners);
        EXPECT_EQ(loop.connectors.size(), k.connectors);
        // Consecutive corners are distinct: the loop never doubles back onto a corner.
        for (std::size_t i = 0; i < loop.vertices.size(); ++i)
            EXPECT_GT(glm::distance(loop.vertices[i], loop.vertices[(i + 1) % loop.vertices.size()]), 0.5);
    }
}

TEST(FaceLoop, TwoDisjointLinesAreClosedNearestEndsFirst)
{
    // The right ends are 0.2 apart, the left ends 3 apart: the short gap is closed first.
    const std::vector<FaceSegment> lines = {{P(0, 0, 0), P(5, 0, 0)}, {P(-3, 1, 0), P(5, 0.2, 0)}};
    const std::vector<FaceSegment> c = faceLoopConnectors(lines, 0.001);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR(glm::distance(c[0].a, c[0].b), 0.2, 1e-12);
    EXPECT_NEAR(glm::distance(c[1].a, c[1].b), glm::distance(P(0, 0, 0), P(-3, 1, 0)), 1e-12);
}

TEST(FaceLoop, EndsOneToleranceApartAreOneNodeAndCloseTheLoopButTheWalkDoesNotStepAcross)
{
    // Lines of about 5 cm: the tolerance is its floor of 1 mm.
    const double tol = 0.001;
    const P a{0, 0, 0}, b{0.05, 0, 0}, c{0.05, 0.05, 0};
    const P bGap = b + P(0, tol, 0), aGap = a + P(0, tol, 0);
    // One node for gap closing (distance <= tolerance): only the connector from c back to a.
    EXPECT_EQ(faceLoopConnectors({{a, b}, {bGap, c}}, tol).size(), 1u);
    // The walk needs a distance strictly below the tolerance, so it does not step from b onto the second line.
    const FaceLoop walk = buildFaceLoop({{a, b}, {bGap, c}, {c, a}});
    EXPECT_DOUBLE_EQ(walk.tolerance, tol);
    ASSERT_TRUE(walk.error.has_value());
    EXPECT_EQ(*walk.error, "Create Face: selection isn't a single connectable loop");
    // The closing test fails only beyond the tolerance: a last corner one tolerance from the first closes.
    const FaceLoop closes = buildFaceLoop({{a, b}, {b, c}, {c, aGap}});
    ASSERT_FALSE(closes.error.has_value()) << *closes.error;
    EXPECT_EQ(closes.vertices.size(), 3u);
    EXPECT_TRUE(closes.connectors.empty());
}

TEST(FaceLoop, MakeFaceTakesNewellsNormalTheColourAndACutLayerName)
{
    const std::string longName(40, 'L');
    const Face f = makeFace({P(0, 0, 0), P(1, 0, 0), P(1, 1, 0), P(0, 1, 0)}, {10, 20, 30, 255}, longName.c_str());
    EXPECT_NEAR(f.normal.z, 1.0, 1e-12);
    EXPECT_EQ(std::string(f.layer), std::string(31, 'L'));
    EXPECT_EQ(f.colour[0], 10);
    EXPECT_EQ(f.fill, 1);
    EXPECT_EQ(f.hatch, 0);
    EXPECT_EQ(f.colourByLayer, 1);
    glm::dvec3 p, n;
    ASSERT_TRUE(facePlane(f, p, n));
    EXPECT_EQ(p, P(0, 0, 0));
    Face two = f;
    two.vertices.resize(2);
    EXPECT_FALSE(facePlane(two, p, n));
}

}  // namespace
}  // namespace zelt
