// Hatch lines of faces and the faces of filled entities.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "scene/drawing.h"
#include "scene/hatch.h"

using namespace zelt;

namespace {

Face square(double size, int hatch, float angle, float spacing, bool clockwise = false)
{
    Face f;
    f.vertices = {{0, 0, 0}, {size, 0, 0}, {size, size, 0}, {0, size, 0}};
    if (clockwise) std::reverse(f.vertices.begin(), f.vertices.end());
    f.hatch = static_cast<std::uint8_t>(hatch);
    f.hatchAngle = angle;
    f.hatchSpacing = spacing;
    return f;
}

bool along(const HatchSegment& s, const glm::dvec3& dir)
{
    return glm::length(glm::cross(glm::normalize(s.b - s.a), dir)) < 1e-9;
}

}  // namespace

TEST(HatchLines, PatternsAndDirections)
{
    std::vector<HatchSegment> out;
    hatchLines(square(1, 0, 45, 0.1f), out, 2000);
    EXPECT_TRUE(out.empty());
    hatchLines(square(1, 1, 90, 0.25f), out, 2000);
    ASSERT_FALSE(out.empty());
    for (const auto& s : out) EXPECT_TRUE(along(s, {0, 1, 0}));
    out.clear();
    hatchLines(square(1, 2, 0, 0.25f), out, 2000);
    std::size_t alongU = 0, alongV = 0;
    for (const auto& s : out) alongU += along(s, {1, 0, 0}), alongV += along(s, {0, 1, 0});
    EXPECT_GT(alongU, 0u);
    EXPECT_GT(alongV, 0u);
    EXPECT_EQ(alongU + alongV, out.size());
}

TEST(HatchLines, WindingDoesNotMatter)
{
    std::vector<HatchSegment> a, b;
    hatchLines(square(3, 1, 30, 0.2f), a, 2000);
    hatchLines(square(3, 1, 30, 0.2f, true), b, 2000);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool same = glm::length(a[i].a - b[i].a) + glm::length(a[i].b - b[i].b) < 1e-9;
        const bool swapped = glm::length(a[i].a - b[i].b) + glm::length(a[i].b - b[i].a) < 1e-9;
        EXPECT_TRUE(same || swapped) << i;
    }
}

TEST(HatchLines, CapWidensTheSpacing)
{
    std::vector<HatchSegment> out;
    hatchLines(square(100, 1, 0, 0.001f), out, 2000);
    EXPECT_GE(out.size(), 2000u);
    EXPECT_LE(out.size(), 2001u);
    EXPECT_NEAR(std::fabs(out[1].a.y - out[0].a.y), 0.05, 1e-9);
}

TEST(HatchLines, LevelThroughACornerStaysPaired)
{
    // A diamond: the level through its side corners crosses each side once (half-open rule).
    Face f;
    f.vertices = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
    f.hatch = 1;
    f.hatchAngle = 0;
    f.hatchSpacing = 0.5f;
    std::vector<HatchSegment> out;
    hatchLines(f, out, 2000);
    bool middle = false;
    for (const auto& s : out)
        if (std::fabs(s.a.y) < 1e-12) {
            middle = true;
            EXPECT_NEAR(glm::length(s.b - s.a), 2.0, 1e-12);
        }
    EXPECT_TRUE(middle);
}

TEST(FilledOutlines, ShownClosedFilledEntities)
{
    draw::Drawing d;
    const std::uint32_t c = d.createPoint({0, 0, 0});
    const std::uint32_t circle = d.addCircle(c, 1, {0, 0, 1}, "F");
    d.findEntity(circle)->fl = 1;
    const std::uint32_t a = d.createPoint({5, 0, 0}), b = d.createPoint({6, 0, 0}), e = d.createPoint({6, 1, 0});
    const std::uint32_t open = d.addPolyline({a, b, e}, false);
    d.findEntity(open)->fl = 1;
    const std::uint32_t hatched = d.addPolyline({a, b, e}, true);
    d.findEntity(hatched)->hp = 2;
    d.findEntity(hatched)->f &= ~draw::kEntityColourByLayer;
    std::vector<Face> faces;
    std::vector<std::uint8_t> byLayer;
    d.filledOutlines(faces, byLayer);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].vertices.size(), 50u);
    EXPECT_NEAR(glm::length(faces[0].normal - glm::dvec3(0, 0, 1)), 0, 1e-12);
    EXPECT_STREQ(faces[0].layer, "F");
    EXPECT_EQ(faces[0].outline, 1);
    EXPECT_EQ(byLayer, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(faces[1].hatch, 2);

    d.hiddenIds.insert(circle);
    faces.clear();
    byLayer.clear();
    d.filledOutlines(faces, byLayer);
    EXPECT_EQ(faces.size(), 1u);
}
