/*
 * Checks the section geometry, where a slab is a normal, an offset along it and half a thickness.
 * The first tests cover the building blocks: making a slab from an axis, and testing or cutting
 * segments, points and polygons against slabs. The later ones cover the choice made from the
 * settings: which slabs clip the geometry, how many draws the cloud needs with which clip values,
 * and when the key for the section changes. The functions are called directly with plain values,
 * so no graphics device is needed.
 */
#include "render/section_slab.h"

#include <gtest/gtest.h>

namespace {

using zelt::ClipSlab;
using zelt::SectionSettings;

// The three coordinates differ, so a slab placed along the wrong axis shows up in its offset.
const float kCloudMin[3] = {10.0f, 20.0f, 30.0f};

SectionSettings sectionWithGeometry()
{
    // Both flags are needed for slabs to reach the geometry. The remaining fields keep their
    // defaults, and tests change only what they are about.
    SectionSettings s;
    s.sectionOn = true;
    s.clipGeometry = true;
    return s;
}

ClipSlab slab(glm::vec3 n, float offset, float half)
{
    // The slab holds the points whose distance along n is within half of offset: offset 10 and
    // half 1 along z cover z from 9 to 11.
    ClipSlab c;
    c.normal = n;
    c.offset = offset;
    c.halfThickness = half;
    return c;
}

TEST(AxisSlab, ClampsTheAxisAndTheThickness)
{
    struct Case {
        int axis;
        float thickness;
        glm::vec3 normal;
        float offset, half;
    };
    const Case cases[] = {
        {0, 2.0f, {1, 0, 0}, 15.0f, 1.0f},
        {1, 2.0f, {0, 1, 0}, 25.0f, 1.0f},
        {3, 2.0f, {0, 0, 1}, 35.0f, 1.0f},   // beyond Z behaves as Z
        {7, 2.0f, {0, 0, 1}, 35.0f, 1.0f},
        {-2, 2.0f, {1, 0, 0}, 15.0f, 1.0f},  // negative behaves as X
        {2, 0.0f, {0, 0, 1}, 35.0f, 0.01f},  // no thickness still leaves 2 cm
    };
    for (const Case& c : cases) {
        // The position counts from the cloud's minimum on the chosen axis, so position 5 on axis 1
        // gives offset 20 + 5 = 25. Half of thickness 2 is 1, and thickness 0 is raised to 0.02,
        // which leaves 0.01.
        const ClipSlab s = zelt::axisSlab(c.axis, 5.0f, c.thickness, kCloudMin);
        EXPECT_EQ(s.normal, c.normal) << "axis " << c.axis;
        EXPECT_FLOAT_EQ(s.offset, c.offset) << "axis " << c.axis;
        EXPECT_FLOAT_EQ(s.halfThickness, c.half) << "axis " << c.axis;
    }
}

TEST(ClipSegment, KeepsOnlyTheInnerStretches)
{
    const ClipSlab z = slab({0, 0, 1}, 0.0f, 1.0f);
    const ClipSlab z2 = slab({0, 0, 1}, 10.0f, 1.0f);
    struct Case {
        std::vector<ClipSlab> slabs;
        glm::vec3 a, b;
        std::vector<std::pair<float, float>> expected;
    };
    // The expected pairs are fractions of the way from a to b. Going from z = -10 to 10, the slab
    // from -1 to 1 is entered after 9 of 20 units (0.45) and left after 11 (0.55). The second slab
    // is entered at 19 / 20 = 0.95, and the segment ends inside it at 1.
    const Case cases[] = {
        {{z}, {0, 0, -10}, {0, 0, 10}, {{0.45f, 0.55f}}},             // crossing
        {{z}, {0, 0, 5}, {0, 0, 10}, {}},                             // entirely outside
        {{z}, {0, 0, 0.5f}, {5, 0, 0.5f}, {{0.0f, 1.0f}}},            // parallel, inside
        {{z}, {0, 0, 2}, {5, 0, 2}, {}},                              // parallel, outside
        {{z}, {0, 0, 0}, {0, 0, 4}, {{0.0f, 0.25f}}},                 // starting inside
        {{z, z2}, {0, 0, -10}, {0, 0, 10}, {{0.45f, 0.55f}, {0.95f, 1.0f}}},  // both slabs
        {{z}, {0, 0, 1}, {0, 0, 3}, {}},                              // touching the face only
    };
    // The list starts with a pair that fits no case and is reused from case to case, so a call
    // that added to it instead of replacing its contents would fail the size check.
    std::vector<std::pair<float, float>> out{{9.0f, 9.0f}};
    for (const Case& c : cases) {
        zelt::clipSegmentToSlabs(c.slabs, c.a, c.b, out);
        // This has to stop the test on a mismatch, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].first, c.expected[i].first, 1e-6);
            EXPECT_NEAR(out[i].second, c.expected[i].second, 1e-6);
        }
    }
}

TEST(PointInSlabs, UnionOfSlabsWithBoundsIncluded)
{
    // Lying in one slab is enough, and an empty list clips nothing. The second slab covers x from
    // 9.5 to 10.5, so x = 10.25 passes even at z = 50, while (0, 0, 1.5) misses both.
    const std::vector<ClipSlab> two = {slab({0, 0, 1}, 0.0f, 1.0f), slab({1, 0, 0}, 10.0f, 0.5f)};
    EXPECT_TRUE(zelt::pointInSlabs({}, {100, 100, 100}));
    EXPECT_TRUE(zelt::pointInSlabs(two, {100, 0, 1.0f}));   // on the boundary of the first
    EXPECT_TRUE(zelt::pointInSlabs(two, {10.25f, 0, 50}));  // inside only the second
    EXPECT_FALSE(zelt::pointInSlabs(two, {0, 0, 1.5f}));
}

// Twice the signed area of a polygon in the xy plane (shoelace).
float doubleArea(const std::vector<glm::vec3>& p)
{
    // Each edge adds the cross product of its two ends, and the modulo closes the outline from the
    // last corner to the first. Counter-clockwise outlines come out positive, z is ignored, and an
    // empty list gives 0.
    float a = 0.0f;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const glm::vec3& q = p[i];
        const glm::vec3& r = p[(i + 1) % p.size()];
        a += q.x * r.y - r.x * q.y;
    }
    return a;
}

TEST(ClipPolygon, KeepsThePartOnTheInnerSideOfThePlane)
{
    using V = std::vector<glm::vec3>;
    const V wide = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        V polygon;
        float c;
        V expected;
    };
    // The plane x = c, keeping x <= c.
    const std::vector<Case> cases = {
        {"wholly inside", wide, 3.0f, wide},
        {"wholly outside", wide, -1.0f, {}},
        {"straddling", wide, 1.0f, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
        {"lying in the plane", {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, 1.0f,
         {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
        // Touching the plane adds no crossing twice: only the touching corner (or edge) is left, no area.
        {"touching at a corner", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}}, 1.0f, {{1, 0, 0}}},
        {"touching along an edge", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, 1.0f, {{1, 0, 0}, {1, 1, 0}}},
        {"two vertices", {{0, 0, 0}, {5, 0, 0}}, 1.0f, {}},
    };
    // Vectors compare element by element, so the cut must also keep the corner order and the
    // starting corner. In the straddling case the crossings (1, 0) and (1, 1) take the places of
    // the two corners at x = 2.
    for (const Case& c : cases)
        EXPECT_EQ(zelt::clipPolygonToHalfSpace(c.polygon, {1, 0, 0}, c.c), c.expected) << c.name;

    // A concave U (area 7) cut at y = 2 keeps its base and the lower halves of both arms: area 5.
    const V u = {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {2, 3, 0}, {2, 1, 0}, {1, 1, 0}, {1, 3, 0}, {0, 3, 0}};
    // Checks the helper and the outline before the cut: a 3 by 1 base and two arms of 1 by 2 make
    // 7, doubled 14.
    EXPECT_FLOAT_EQ(doubleArea(u), 14.0f);
    const V cut = zelt::clipPolygonToHalfSpace(u, {0, 1, 0}, 2.0f);
    // The base keeps its 3 and each arm is left with 1 by 1, so the area is 5, doubled 10.
    EXPECT_FLOAT_EQ(doubleArea(cut), 10.0f);
    for (const glm::vec3& p : cut) EXPECT_LE(p.y, 2.0f);
}

TEST(PolygonInSlabs, SurvivesWhenSomeAreaLiesInOneSlab)
{
    using V = std::vector<glm::vec3>;
    const std::vector<ClipSlab> z = {slab({0, 0, 1}, 0.0f, 0.5f)};
    const std::vector<ClipSlab> two = {slab({0, 0, 1}, 0.0f, 0.5f), slab({1, 0, 0}, 10.0f, 0.5f)};
    auto flat = [](float zz) { return V{{0, 0, zz}, {1, 0, zz}, {1, 1, zz}}; };
    // A wall from z = -2 to 2 whose corners all lie outside the slab from -0.5 to 0.5, although
    // its middle passes through. Testing the corners alone would drop it.
    const V upright = {{0, 0, -2}, {1, 0, -2}, {1, 0, 2}, {0, 0, 2}};
    struct Case {
        const char* name;
        std::vector<ClipSlab> slabs;
        V polygon;
        bool survives;
    };
    const std::vector<Case> cases = {
        {"no slabs", {}, flat(100), true},
        {"in the slab", z, flat(0.2f), true},
        {"its plane on the slab's bound", z, flat(0.5f), true},
        {"above the slab", z, flat(0.6f), false},
        {"crossing the slab", z, upright, true},
        {"touching the bound at one corner", z, {{0, 0, 0.5f}, {1, 0, 2}, {0, 1, 2}}, false},
        {"inside the second slab only", two, {{9.8f, 0, 5}, {10.2f, 0, 5}, {10, 1, 5}}, true},
        {"in neither slab", two, {{5, 0, 5}, {6, 0, 5}, {5, 1, 5}}, false},
        {"two vertices", z, {{0, 0, 0}, {1, 0, 0}}, false},
    };
    // What counts is area inside a single slab: a face lying flat on the bound at z = 0.5
    // survives, but one that reaches the bound with just a corner does not.
    for (const Case& c : cases) EXPECT_EQ(zelt::polygonInSlabs(c.slabs, c.polygon), c.survives) << c.name;
}

TEST(SectionSlabs, PlaneModeFallsBackToTheAxisSlab)
{
    SectionSettings s = sectionWithGeometry();
    s.planeMode = true;
    s.axis = 1;
    const std::vector<ClipSlab> planes = {slab({1, 0, 0}, 3.0f, 0.2f), slab({0, 1, 0}, 4.0f, 0.3f)};

    EXPECT_EQ(zelt::sectionSlabs(s, planes, kCloudMin).size(), 2u);
    // Without planes, plane mode uses the axis slab. Here it is on y, and with the position left
    // at its default the offset is the cloud's own minimum, 20.
    const auto fallback = zelt::sectionSlabs(s, {}, kCloudMin);
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].normal, glm::vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(fallback[0].offset, 20.0f);

    s.clipGeometry = false;
    EXPECT_TRUE(zelt::sectionSlabs(s, planes, kCloudMin).empty());
    s.clipGeometry = true;
    // The flag belongs to the view: a view that is not clipped gets no planes, even when the
    // settings alone would give two.
    EXPECT_TRUE(zelt::viewClipPlanes(s, false, planes, kCloudMin).empty());
    EXPECT_EQ(zelt::viewClipPlanes(s, true, planes, kCloudMin).size(), 2u);
}

TEST(CloudClips, OneDrawPerPlaneSlabOrOneAxisDraw)
{
    SectionSettings s;
    s.sectionOn = true;  // geometry clipping does not matter for the cloud
    s.axis = 0;
    s.position = 1.0f;
    s.thickness = 4.0f;
    const std::vector<ClipSlab> planes = {slab({1, 0, 0}, 3.0f, 0.2f), slab({0, 1, 0}, 4.0f, 0.3f)};

    auto axis = zelt::cloudClips(s, true, planes, kCloudMin);
    ASSERT_EQ(axis.size(), 1u);
    // The last component of clipN is 1 for a clipped draw and 0 for a plain one. clipInfo starts
    // with the offset, 10 + 1 = 11, and half the thickness, 4 / 2 = 2. The planes are passed in
    // but ignored until plane mode is on.
    EXPECT_EQ(axis[0].clipN, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(axis[0].clipInfo, glm::vec4(11.0f, 2.0f, 0, 0));

    s.planeMode = true;
    auto perPlane = zelt::cloudClips(s, true, planes, kCloudMin);
    ASSERT_EQ(perPlane.size(), 2u);
    EXPECT_EQ(perPlane[1].clipN, glm::vec4(0, 1, 0, 1));
    EXPECT_EQ(perPlane[1].clipInfo, glm::vec4(4.0f, 0.3f, 0, 0));
    // With plane slabs the highlight draws are not clipped; with the axis slab they are.
    EXPECT_EQ(zelt::highlightClip(s, true, planes, kCloudMin).clipN, glm::vec4(0.0f));
    EXPECT_EQ(zelt::highlightClip(s, true, {}, kCloudMin).clipN, glm::vec4(1, 0, 0, 1));

    // Section off in a clipped view, or section on in a view it does not clip: one plain draw.
    for (bool sectionOn : {false, true}) {
        // Plane mode and the planes carry over from above, and each round has exactly one of the
        // two conditions missing, so either one alone must be enough to prevent clipping.
        SectionSettings off = s;
        off.sectionOn = sectionOn;
        auto none = zelt::cloudClips(off, !sectionOn, planes, kCloudMin);
        // The list still holds one entry when nothing is clipped. An empty list would mean no
        // draw, and the cloud would vanish.
        ASSERT_EQ(none.size(), 1u);
        EXPECT_EQ(none[0].clipN, glm::vec4(0.0f));
        EXPECT_EQ(none[0].clipInfo, glm::vec4(0.0f));
    }
}

TEST(SectionKey, ChangesWithEveryInputThatShapesTheSection)
{
    const SectionSettings base = sectionWithGeometry();
    const std::uint64_t k = zelt::sectionKey(base, {}, kCloudMin);
    EXPECT_EQ(k, zelt::sectionKey(base, {}, kCloudMin));

    // Each variant is a copy with a single input changed, so a different key can be put down to
    // that input.
    SectionSettings moved = base;
    moved.position = 0.5f;
    EXPECT_NE(zelt::sectionKey(moved, {}, kCloudMin), k);
    const float otherMin[3] = {10.0f, 20.0f, 31.0f};
    EXPECT_NE(zelt::sectionKey(base, {}, otherMin), k);

    // The geometry flag counts even with the section off, where no slab is hashed.
    SectionSettings off = base;
    off.sectionOn = false;
    SectionSettings offNoGeometry = off;
    offNoGeometry.clipGeometry = false;
    EXPECT_NE(zelt::sectionKey(off, {}, kCloudMin), zelt::sectionKey(offNoGeometry, {}, kCloudMin));

    SectionSettings noFaces = base;
    noFaces.showFacesVr = false;
    EXPECT_NE(zelt::sectionKey(noFaces, {}, kCloudMin), k);
}

}  // namespace
