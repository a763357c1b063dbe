// One modifier step on a working mesh, and an object of the drawing read out as that mesh.
#include <gtest/gtest.h>

#include "model/modifier.h"
#include "model/object_mesh.h"
#include "model/object_meshes.h"
#include "render/face_loop.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

// A unit square from (1, 1) to (2, 2). No corner lies on x = 0 or y = 0, so a mirror across either
// plane has nothing to merge and exactly doubles the vertices.
MeshGeom quadOffBothPlanes()
{
    return {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, {{0, 1, 2, 3}}, {}};
}

TEST(ModifierApply, StepsOverCases)
{
    // A mesh with an edge but no face: as the other object of a boolean it is refused with the
    // same message as none at all.
    const MeshGeom lines{{{0, 0, 0}, {1, 0, 0}}, {}, {{0, 1}}};
    struct Case {
        const char* stack;
        const MeshGeom* other;
        bool ok;
        std::size_t verts;
        const char* message;
    } cases[] = {
        {"boolean on=0", nullptr, true, 4, ""},
        {"mirror x=0 y=0 z=0", nullptr, true, 4, ""},
        {"mirror", nullptr, true, 8, ""},
        {"mirror x=1 y=1", nullptr, true, 16, ""},
        {"array n=5000 dx=1", nullptr, true, 4000, ""},
        {"twist on=1 a=2", nullptr, true, 4, ""},
        {"boolean", nullptr, false, 4, "pick the other object"},
        {"boolean", &lines, false, 4, "pick the other object"},
        {"shrinkwrap", nullptr, false, 4, "no cloud"},
        {"subsurf n=9", nullptr, true, 0, ""},  // faces checked below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stack);
        // apply changes the mesh in place, so each case needs its own; a refused step must leave
        // its 4 vertices as they were.
        MeshGeom mesh = quadOffBothPlanes();
        std::string message;
        const bool ok = parseModifierStack(c.stack).at(0).apply(mesh, ModifierFrame{}, c.other, {}, &message);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.message);
        if (std::string(c.stack).rfind("subsurf", 0) == 0) {
            // Each level splits a quad into four, so one quad gives 4^4 = 256 faces; n=9 without
            // the limit would give 4^9 = 262144.
            EXPECT_EQ(mesh.faces.size(), 256u);  // four levels at most
            continue;
        }
        EXPECT_EQ(mesh.verts.size(), c.verts);
    }
}

TEST(ObjectMesh, TakesItsFacesAndLinesThatAreNoFaceEdge)
{
    draw::Drawing d;
    std::vector<std::uint32_t> a, b, c;
    for (int i = 0; i < 4; ++i) {
        // The integer division i / 2 makes two rows: (0, 0), (1, 0), (0, 1), (1, 1). Walking round
        // the square therefore takes the order 0, 1, 3, 2, as the first face does.
        const double x = i % 2, y = i / 2;
        a.push_back(d.createPoint({x, y, 0}));
        b.push_back(d.createPoint({x + 5, y, 0}));
        c.push_back(d.createPoint({x + 9, y, 0}));
    }
    const std::uint32_t outside = d.createPoint({0, 0, 7});
    const std::uint32_t alongEdge = d.addLine(a[0], a[1]), alongOther = d.addLine(a[3], a[2]);
    const std::uint32_t open = d.addPolyline(b, false);
    const std::uint32_t closed = d.addPolyline(c, true);
    std::vector<Face> faces;
    const auto face = [&](std::vector<std::uint32_t> ids) {
        std::vector<glm::dvec3> at;
        for (auto id : ids) at.push_back(d.findPoint(id)->p);
        Face f = makeFace(at, {200, 200, 210, 255}, "0");
        // makeFace gets positions only; the point ids are what ties the face to the object.
        f.cornerPointIds = ids;
        faces.push_back(f);
    };
    face({a[0], a[1], a[3], a[2]});
    face({a[0], a[1], outside});  // a point of another object
    std::string error;
    const std::uint32_t object = d.createObject({alongEdge, alongOther, open, closed}, {}, "Thing", {0, 0, 0}, &error);
    ASSERT_NE(object, 0u) << error;

    const MeshGeom mesh = objectMesh(d, faces, object);
    EXPECT_EQ(mesh.faces, (std::vector<std::vector<std::int32_t>>{{0, 1, 2, 3}}));
    // The open polyline gives 3 edges and the closed one 4. The two single lines run along sides
    // of the face and are not repeated as loose edges.
    EXPECT_EQ(mesh.edges.size(), 3u + 4u);
    EXPECT_EQ(mesh.verts.size(), 12u);
    // The face's corners come first, in its own order, so index 2 is a[3] and not a[2].
    EXPECT_EQ(mesh.verts[2], glm::dvec3(1, 1, 0));  // numbered by first use, faces first

    const std::uint32_t empty = d.createObject({}, {outside}, "Empty", {0, 0, 0}, &error);
    // A lone point is neither a face corner nor a line end, so it adds no vertex. The check runs
    // only if createObject accepted such an object.
    if (empty != 0) { EXPECT_TRUE(objectMesh(d, faces, empty).verts.empty()); }
}

// The modifiers read a group with what is nested in it; the exchange reads each object's own contents and counts
// a line drawn twice once. Both number a loose segment's start before its end, and hand out the first face.
TEST(ObjectMesh, TheModifiersReadTheWholeGroupTheExchangeWhatIsItsOwn)
{
    draw::Drawing d;
    const glm::dvec3 at[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}};
    std::vector<std::uint32_t> p;
    for (const glm::dvec3& v : at) p.push_back(d.createPoint(v));
    std::vector<Face> faces;
    Face face = makeFace({at[0], at[1], at[2]}, {200, 200, 210, 255}, "0");
    face.cornerPointIds = {p[0], p[1], p[2]};
    faces.push_back(face);
    std::string error;
    // The group's own lines: one along the face, one off it; the child's: from (6,0,0) to (5,0,0), drawn twice.
    const std::vector<std::uint32_t> own = {d.addLine(p[0], p[1]), d.addLine(p[2], p[3])};
    const std::uint32_t child =
        d.createObject({d.addLine(p[4], p[3]), d.addLine(p[3], p[4])}, {}, "Child", {0, 0, 0}, &error);
    // The child has to exist first, because the group is made from its id.
    ASSERT_NE(child, 0u) << error;
    const std::uint32_t group = d.createObject(own, {}, "Group", {0, 0, 0}, &error, {child});
    ASSERT_NE(group, 0u) << error;

    const Face* first = nullptr;
    const MeshGeom whole = objectMesh(d, faces, group, {true, false, &first});
    // The pointer leads into the caller's own list, so it holds only as long as that list is not
    // changed.
    EXPECT_EQ(first, &faces[0]);
    EXPECT_EQ(whole.faces.size(), 1u);
    ASSERT_EQ(whole.edges.size(), 3u) << "its own line off the face and the child's line twice";
    EXPECT_EQ(whole.verts[std::size_t(whole.edges[0].first)], at[2]) << "the start first";
    EXPECT_EQ(whole.verts[std::size_t(whole.edges[0].second)], at[3]);

    const ModMesh itsOwn = objectToModMesh(d, faces, group);
    EXPECT_EQ(itsOwn.faces.size(), 1u);
    // Of the group's two lines, the one along the face is left out, and the child's are not read
    // here.
    EXPECT_EQ(itsOwn.edges.size(), 1u) << "the child makes a record of its own";
    const ModMesh once = objectToModMesh(d, faces, child);
    ASSERT_EQ(once.edges.size(), 1u) << "a line drawn twice is one edge";
    // The segment was drawn first from (6, 0, 0) and then back; the edge that is kept has the
    // direction of the first.
    EXPECT_EQ(once.vertices[std::size_t(once.edges[0][0])], at[4]);
}

}  // namespace
}  // namespace zelt
