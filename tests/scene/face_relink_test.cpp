// Faces without corner ids find their corner points by position, and follow moved points by position: which point
// each corner takes, and the work that costs when many points share one spot (a stack of coincident copies).
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using zelt::VrShared;
using zelt::draw::Drawing;

std::uint32_t addObject(Drawing& d)
{
    zelt::draw::Object o;
    o.id = d.takeId();
    d.addObjectRecord(o);
    return o.id;
}

std::uint32_t addPointOf(Drawing& d, const glm::dvec3& p, std::uint32_t object)
{
    const std::uint32_t id = d.createPoint(p);
    d.findPoint(id)->ob = object;
    return id;
}

void addFace(VrShared& vr, std::vector<glm::dvec3> corners, std::uint32_t object)
{
    std::lock_guard f(vr.facesMutex);
    zelt::Face face;
    face.vertices = std::move(corners);
    face.objectId = object;
    vr.faces.push_back(face);
    vr.facesRevision.fetch_add(1);
}

TEST(FaceRelink, CornerTakesTheLastNearestPointPreferringItsObjects)
{
    // Binary-exact offsets so that "as near as" is an exact tie.
    const double q = std::ldexp(1.0, -13);
    const glm::dvec3 at{std::ldexp(1.0, -11), 0, 0};
    const glm::dvec3 below = at - glm::dvec3(q, 0, 0), above = at + glm::dvec3(q, 0, 0);
    const glm::dvec3 origin{0, 0, 0}, left{-q, 0, 0}, right{q, 0, 0};
    struct Point {
        glm::dvec3 p;
        int object;  // 0 none, 1 A, 2 B
    };
    struct Case {
        const char* name;
        glm::dvec3 corner;
        std::vector<Point> points;  // in the drawing's order
        int faceObject;             // 0 none, 1 A, 2 B, 3 an object with no points
        std::size_t expected;       // index into points
    };
    const std::vector<Case> cases = {
        {"coincident: the last", at, {{at, 1}, {at, 1}, {at, 1}}, 0, 2},
        {"coincident: the last of the face's object", at, {{at, 2}, {at, 1}, {at, 2}}, 1, 1},
        {"coincident: no own point, the last", at, {{at, 1}, {at, 2}}, 3, 1},
        {"nearest beats a later, farther one", at, {{at, 0}, {above, 0}}, 0, 0},
        {"a tie in one cell: the spot seen last", at, {{below, 0}, {above, 0}, {below, 0}}, 0, 2},
        {"a tie in one cell, other order", at, {{below, 0}, {above, 0}}, 0, 1},
        {"a tie across cells: the later cell", origin, {{right, 0}, {left, 0}}, 0, 0},
        {"own point farther than another's", at, {{above, 1}, {at, 2}, {above, 1}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VrShared vr;
        std::vector<std::uint32_t> ids;
        std::uint32_t objects[4] = {};
        vr.editDrawing([&](Drawing& d) {
            for (int k = 1; k <= 3; ++k) objects[k] = addObject(d);
            for (const Point& p : c.points) ids.push_back(addPointOf(d, p.p, objects[p.object]));
            return true;
        });
        addFace(vr, {c.corner}, objects[c.faceObject]);
        vr.syncFacesToPoints();
        ASSERT_EQ(vr.faces[0].cornerPointIds.size(), 1u);
        EXPECT_EQ(vr.faces[0].cornerPointIds[0], ids[c.expected]);
    }
}

TEST(FaceRelink, StackedCopiesLinkToTheirOwnPointsInWorkLinearInCorners)
{
    // A cube stacked many times on the same spot (as mirrors stack their copies), each copy its own object.
    constexpr int kCopies = 64;
    const glm::dvec3 corner[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    VrShared vr;
    std::vector<std::vector<std::uint32_t>> idsOfCopy(kCopies);
    std::vector<std::uint32_t> objectOfCopy(kCopies);
    vr.editDrawing([&](Drawing& d) {
        for (int c = 0; c < kCopies; ++c) {
            objectOfCopy[c] = addObject(d);
            for (const glm::dvec3& p : corner) idsOfCopy[c].push_back(addPointOf(d, p, objectOfCopy[c]));
        }
        return true;
    });
    std::size_t corners = 0;
    for (int c = 0; c < kCopies; ++c)
        for (const auto& q : quads) {
            addFace(vr, {corner[q[0]], corner[q[1]], corner[q[2]], corner[q[3]]}, objectOfCopy[c]);
            corners += 4;
        }
    vr.faceRelinkDistanceTests = 0;
    vr.syncFacesToPoints();
    // One distance per distinct spot near a corner, not one per point stacked there.
    EXPECT_LE(vr.faceRelinkDistanceTests, 2 * corners);
    for (int c = 0; c < kCopies; ++c)
        for (int k = 0; k < 6; ++k) {
            const zelt::Face& f = vr.faces[std::size_t(c * 6 + k)];
            const std::vector<std::uint32_t> expected = {idsOfCopy[c][quads[k][0]], idsOfCopy[c][quads[k][1]],
                                                         idsOfCopy[c][quads[k][2]], idsOfCopy[c][quads[k][3]]};
            ASSERT_EQ(f.cornerPointIds, expected) << "copy " << c << " face " << k;
        }
}

TEST(FaceRelink, LooseFacesFollowAStackOfMovedCopiesInWorkLinearInCorners)
{
    // A cube's faces without corner ids, and its corners moved as a stack of copies on the same spots, each copy
    // to a place of its own: every corner takes the first move within 1 mm of it.
    constexpr int kCopies = 64;
    const glm::dvec3 corner[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    VrShared vr;
    std::size_t corners = 0;
    for (const auto& q : quads) {
        addFace(vr, {corner[q[0]], corner[q[1]], corner[q[2]], corner[q[3]]}, 0);
        corners += 4;
    }
    // First a move half a millimetre off the first corner: the first within reach wins there, not the nearest.
    const glm::dvec3 offFirst{9, 9, 9};
    std::vector<glm::dvec3> from = {corner[0] + glm::dvec3(0, 0, 0.0005)}, to = {offFirst};
    for (int c = 0; c < kCopies; ++c)
        for (const glm::dvec3& p : corner) {
            from.push_back(p);
            to.push_back(p + glm::dvec3(0, 0, 1 + c));
        }
    vr.faceRelinkDistanceTests = 0;
    EXPECT_TRUE(vr.followPointMoves(from, to));
    // One distance per distinct spot near a corner, not one per copy stacked there.
    EXPECT_LE(vr.faceRelinkDistanceTests, 2 * corners);
    for (std::size_t k = 0; k < 6; ++k)
        for (std::size_t i = 0; i < 4; ++i) {
            const int at = quads[k][i];
            const glm::dvec3 expected = at == 0 ? offFirst : corner[at] + glm::dvec3(0, 0, 1);
            EXPECT_EQ(vr.faces[k].vertices[i], expected) << "face " << k << " corner " << i;
        }
}

}  // namespace
