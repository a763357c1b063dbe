// Faces by index and by line: deletion order and repeats, layer assignment, the faces a set of segments covers
// (either direction, within 1 mm, never on a locked layer) and the face under the cursor.
#include <gtest/gtest.h>

#include <cstring>

#include "render/face_edits.h"
#include "scene/face.h"
#include "scene/line_record.h"

namespace zelt {
namespace {

using P = glm::dvec3;

// The square spans x to x + 1 and y 0 to 1 at the given height, counter-clockwise seen from +z.
// Its first vertex is (x, 0, z), so the tests can tell which face they hold by reading
// vertices[0].
Face square(double x, double z = 0.0, const char* layer = "0")
{
    return makeFace({P(x, 0, z), P(x + 1, 0, z), P(x + 1, 1, z), P(x, 1, z)}, {1, 2, 3, 255}, layer);
}

TEST(FaceEdits, DeletingTwoOfSixKeepsTheRestInOrderAndRepeatsCountOnce)
{
    std::vector<Face> faces;
    for (int i = 0; i < 6; ++i) faces.push_back(square(i * 2.0));
    // Six squares start at x = 0, 2, 4, 6, 8 and 10. Index 5 counts once, -1 and 9 are out of
    // range and ignored, so the squares at 10 and 4 go and 0, 2, 6, 8 stay.
    std::vector<std::int32_t> pick = {5, 2, 5, -1, 9};
    ASSERT_TRUE(editSelectedFaces(faces, pick, FaceEdit{}));
    EXPECT_TRUE(pick.empty());
    ASSERT_EQ(faces.size(), 4u);
    const double xs[] = {0, 2, 6, 8};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(faces[i].vertices[0].x, xs[i]);
    // Four faces are left, so 4 is one past the last valid index.
    std::vector<std::int32_t> invalid = {-3, 4};
    EXPECT_FALSE(editSelectedFaces(faces, invalid, FaceEdit{})) << "no valid index: nothing to delete";
}

TEST(FaceEdits, AssigningALayerKeepsAlphaAndNeedsAName)
{
    std::vector<Face> faces = {square(0), square(2)};
    // 99 differs from the 255 that square() sets, so the later check proves the face's own alpha
    // was kept.
    faces[1].colour[3] = 99;
    std::vector<std::int32_t> pick = {1};
    FaceEdit edit;
    // A default FaceEdit deletes, as above; op 1 assigns a layer and colour instead.
    edit.op = 1;
    EXPECT_FALSE(editSelectedFaces(faces, pick, edit)) << "no layer name";
    edit.layerName = "Walls";
    edit.red = 7;
    // The same pick is used again, so the refused call must have left the selection in place.
    ASSERT_TRUE(editSelectedFaces(faces, pick, edit));
    EXPECT_STREQ(faces[1].layer, "Walls");
    EXPECT_EQ(faces[1].colour[0], 7);
    EXPECT_EQ(faces[1].colour[3], 99);
    EXPECT_STREQ(faces[0].layer, "0");
}

TEST(FaceEdits, FacesCoveredBySegmentsMatchEveryEdgeEitherWayWithinAMillimetre)
{
    std::vector<Face> faces = {square(0), square(2), square(4, 0, "Locked")};
    // Only the start of each edge is nudged, along x; its end stays exact. A nudge of 0.0009 is
    // therefore a distance of 0.9 mm at one end, just inside the tolerance, and 0.0011 is just
    // outside it.
    auto edges = [](const Face& f, bool reversed, double nudge) {
        std::vector<FaceSegment> out;
        const std::size_t n = f.vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            P a = f.vertices[i] + P(nudge, 0, 0), b = f.vertices[(i + 1) % n];
            out.push_back(reversed ? FaceSegment{b, a} : FaceSegment{a, b});
        }
        return out;
    };
    const auto locked = [](const char* layer) { return std::strcmp(layer, "Locked") == 0; };
    struct Case {
        const char* name;
        std::vector<FaceSegment> segments;
        std::vector<std::int32_t> want;
    };
    std::vector<FaceSegment> both = edges(faces[0], false, 0.0);
    const std::vector<FaceSegment> second = edges(faces[1], true, 0.0009);
    both.insert(both.end(), second.begin(), second.end());
    std::vector<FaceSegment> three = edges(faces[0], false, 0.0);
    // The edge from the last vertex back to the first is missing, so three of four edges must not
    // be enough.
    three.pop_back();
    const std::vector<Case> cases = {
        {"every edge in order", edges(faces[0], false, 0.0), {0}},
        {"reversed and 0.9 mm off", edges(faces[1], true, 0.0009), {1}},
        {"two faces", both, {0, 1}},
        {"1.1 mm off does not match", edges(faces[0], false, 0.0011), {}},
        {"one edge missing", three, {}},
        {"a locked layer's face never counts", edges(faces[2], false, 0.0), {}},
        {"nothing selected", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(facesCoveredBySegments(faces, c.segments, locked), c.want);
    }
}

TEST(FaceEdits, FaceEdgeLinesListEachMatchingLineOnceInLineOrder)
{
    const Face f = square(0);
    std::vector<LineRecord> lines(5);
    lines[0].a = P(1, 1, 0), lines[0].b = P(1, 0, 0);          // an edge, reversed
    lines[1].a = P(0, 0, 0), lines[1].b = P(1, 1, 0);          // a diagonal: no edge
    lines[2].a = P(0, 1, 0), lines[2].b = P(0, 0.0005, 0);     // an edge within the tolerance
    lines[3].a = P(0, 0, 0), lines[3].b = P(1, 0, 0);
    lines[4].a = P(5, 5, 5), lines[4].b = P(6, 5, 5);
    // Following the face's own edges would give 3, 0, 2; the result has to follow the line list
    // instead.
    EXPECT_EQ(faceEdgeLines(f, lines), (std::vector<std::int32_t>{0, 2, 3}));
}

TEST(FaceEdits, PickTakesTheNearestFaceUnderTheCursorInEitherWinding)
{
    // A plan view: x, y are pixels, z is the depth.
    const FaceProjector project = [](const P& w, P& out) {
        // The unit square covers pixels 0 to 100 both ways, so the cursor at 50, 50 is inside all
        // three faces and only depth decides between them.
        out = P(w.x * 100.0, w.y * 100.0, w.z);
        return w.z > -100.0;
    };
    std::vector<Face> faces = {square(0, 5.0), square(0, 2.0), square(0, 9.0)};
    std::reverse(faces[1].vertices.begin(), faces[1].vertices.end());  // clockwise on screen
    double depth = 0;
    EXPECT_EQ(pickFaceAt(faces, 50, 50, project, nullptr, &depth), 1);
    EXPECT_DOUBLE_EQ(depth, 2.0);
    // The callback returns true for a face to pass over. Without the one at depth 2, the next
    // nearest is face 0 at depth 5.
    EXPECT_EQ(pickFaceAt(faces, 50, 50, project, [](const Face& f) { return f.vertices[0].z == 2.0; }, &depth), 0);
    EXPECT_EQ(pickFaceAt(faces, 150, 50, project, nullptr, &depth), -1);
    // A miss also resets the depth, so no value from the earlier pick is left in it.
    EXPECT_EQ(depth, 1e30);
    // Seen edge-on (no area on screen) a face still picks, at the mean depth of its triangle.
    const FaceProjector edgeOn = [](const P& w, P& out) {
        // Every corner lands on y = 50, so the square shrinks to a segment from x = 0 to 100 that
        // runs through the cursor.
        out = P(w.x * 100.0, 50.0, w.y);
        return true;
    };
    EXPECT_EQ(pickFaceAt({square(0)}, 50, 50, edgeOn, nullptr, &depth), 0);
}

TEST(FaceEdits, AFaceSurvivesTheSectionWhenPartOfItLiesInASlab)
{
    // A slab is a direction, a centre along it and a half thickness: this one keeps z from -0.5 to
    // 0.5.
    const std::vector<ClipSlab> slab = {{{0, 0, 1}, 0.0f, 0.5f}};
    struct Case {
        const char* name;
        std::vector<ClipSlab> slabs;
        Face face;
        P origin;
        bool survives;
    };
    Face line = square(0);
    line.vertices.resize(2);
    // Survey coordinates: 6,000,000.3 as a float is 6,000,000.5, outside a slab 2 cm thick around 0.3.
    Face far = square(6000000.0);
    // With the origin taken off in double precision the face spans x 0.3 to 1.3, and the slab from
    // 0.29 to 0.31 catches its left edge.
    for (P& v : far.vertices) v.x += 0.3;
    const std::vector<Case> cases = {
        {"no section", {}, square(0, 50.0), P(0), true},
        {"inside", slab, square(0, 0.25), P(0), true},
        {"cut away", slab, square(0, 2.0), P(0), false},
        {"inside once the cloud origin is taken off", slab, square(0, 1000.2), P(0, 0, 1000), true},
        {"two corners only", slab, line, P(0), false},
        {"far from the origin", {{{1, 0, 0}, 0.3f, 0.01f}}, far, P(6000000.0, 0, 0), true},
    };
    for (const Case& c : cases) EXPECT_EQ(faceInSlabs(c.slabs, c.face, c.origin), c.survives) << c.name;
}

}  // namespace
}  // namespace zelt
