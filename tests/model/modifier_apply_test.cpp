// One modifier step on a working mesh, and an object of the drawing read out as that mesh.
#include <gtest/gtest.h>

#include "model/modifier.h"
#include "model/object_mesh.h"
#include "render/face_loop.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

MeshGeom quadOffBothPlanes()
{
    return {{{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}, {{0, 1, 2, 3}}, {}};
}

TEST(ModifierApply, StepsOverCases)
{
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
        MeshGeom mesh = quadOffBothPlanes();
        std::string message;
        const bool ok = parseModifierStack(c.stack).at(0).apply(mesh, ModifierFrame{}, c.other, {}, &message);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(message, c.message);
        if (std::string(c.stack).rfind("subsurf", 0) == 0) {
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
    EXPECT_EQ(mesh.edges.size(), 3u + 4u);
    EXPECT_EQ(mesh.verts.size(), 12u);
    EXPECT_EQ(mesh.verts[2], glm::dvec3(1, 1, 0));  // numbered by first use, faces first

    const std::uint32_t empty = d.createObject({}, {outside}, "Empty", {0, 0, 0}, &error);
    if (empty != 0) EXPECT_TRUE(objectMesh(d, faces, empty).verts.empty());
}

}  // namespace
}  // namespace zelt
