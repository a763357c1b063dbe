// The drawing's objects as exchange meshes: what makes a record, which faces and edges belong to an object,
// the key, the colour and the content stamp.
#include <gtest/gtest.h>

#include <cstring>

#include "model/mesh_exchange.h"
#include "model/object_meshes.h"
#include "scene/drawing.h"

namespace zelt {
namespace {

// Holds the three inputs of drawingObjectMeshes and helpers to fill them. Faces live outside the
// drawing and are not listed in an object's entities: a face is tied to an object only through the
// ids of its corner points. A test therefore makes the points first, then lines and faces on them,
// then the object.
struct Scene {
    draw::Drawing drawing;
    std::vector<Face> faces;
    std::unordered_map<std::string, draw::Rgba> layers{{"0", {10, 20, 30, 255}}, {"Walls", {200, 0, 0, 255}}};

    std::uint32_t point(double x, double y, double z = 0) { return drawing.createPoint({x, y, z}); }
    std::uint32_t line(std::uint32_t a, std::uint32_t b) { return drawing.addLine(a, b); }
    // Each id must name an existing point, because the result of findPoint is used unchecked. The
    // positions are copied, so a point moved later leaves the face's own vertices behind.
    void face(const std::vector<std::uint32_t>& ids, bool byLayer = true, draw::Rgba colour = {1, 2, 3, 255})
    {
        Face f;
        for (std::uint32_t id : ids) f.vertices.push_back(drawing.findPoint(id)->p);
        f.cornerPointIds = ids;
        f.colourByLayer = byLayer ? 1 : 0;
        f.colour = colour;
        faces.push_back(f);
    }
    std::uint32_t object(const std::vector<std::uint32_t>& entities, const char* name,
                         const std::vector<std::uint32_t>& points = {})
    {
        return drawing.createObject(entities, points, name, {0, 0, 0});
    }
    // A null set means every object; otherwise only the ids in it are considered.
    std::vector<ObjectMesh> meshes(const std::unordered_set<std::uint32_t>* only = nullptr) const
    {
        return drawingObjectMeshes(drawing, faces, layers, only);
    }
    // A unit square face with its four sides as lines, made into an object.
    std::uint32_t square(const char* name, double x = 0)
    {
        // Corners run counter-clockwise. Each call makes points of its own, so two squares at the
        // same x coincide without sharing corners.
        const std::uint32_t a = point(x, 0), b = point(x + 1, 0), c = point(x + 1, 1), d = point(x, 1);
        face({a, b, c, d});
        return object({line(a, b), line(b, c), line(c, d), line(d, a)}, name);
    }
};

// Null means that the object gave no record. The result points into the list, so the list must
// outlive it; with a temporary list, the field has to be read in the same expression.
const ObjectMesh* recordOf(const std::vector<ObjectMesh>& meshes, std::uint32_t id)
{
    for (const ObjectMesh& m : meshes)
        if (m.id == std::int32_t(id)) return &m;
    return nullptr;
}

TEST(ObjectMeshes, WhatMakesARecordAndItsEdges)
{
    Scene s;
    // Circles and texts alone give nothing.
    const std::uint32_t centre = s.point(5, 5);
    // There is neither a face nor an edge here, so the object gets no record at all, not an empty
    // one.
    const std::uint32_t circles = s.object({s.drawing.addCircle(centre, 1.0, {0, 0, 1})}, "Circles");
    // One line: two vertices, one loose edge.
    const std::uint32_t single = s.object({s.line(s.point(0, 0, 3), s.point(1, 0, 3))}, "Line");
    // Two lines between the same two points give one edge; a closed two-point polyline one edge too.
    const std::uint32_t p = s.point(0, 5), q = s.point(1, 5);
    const std::uint32_t twice = s.object({s.line(p, q), s.line(q, p)}, "Twice");
    const std::uint32_t r = s.point(0, 7), t = s.point(1, 7);
    const std::uint32_t closed = s.object({s.drawing.addPolyline({r, t}, true)}, "Closed");
    // A face whose sides are lines (one of them reversed): no loose edge.
    const std::uint32_t a = s.point(0, 9), b = s.point(1, 9), c = s.point(1, 10);
    s.face({a, b, c});
    const std::uint32_t faced = s.object({s.line(a, b), s.line(c, b), s.line(c, a)}, "Faced");

    const std::vector<ObjectMesh> meshes = s.meshes();
    EXPECT_EQ(recordOf(meshes, circles), nullptr);
    const ObjectMesh* m = recordOf(meshes, single);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mesh.vertices.size(), 2u);
    EXPECT_EQ(m->mesh.faces.size(), 0u);
    EXPECT_EQ(m->mesh.edges.size(), 1u);
    EXPECT_EQ(recordOf(meshes, twice)->mesh.edges.size(), 1u);
    EXPECT_EQ(recordOf(meshes, closed)->mesh.edges.size(), 1u);
    m = recordOf(meshes, faced);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mesh.faces.size(), 1u);
    EXPECT_EQ(m->mesh.edges.size(), 0u);
    // An object without key attributes is keyed by its id: object 12 would be "v12". Its layer was
    // never set and comes out as "0".
    EXPECT_EQ(m->key, "v" + std::to_string(faced));
    EXPECT_EQ(m->layer, "0");
}

// A face belongs to an object only if all its corners do. Here two are from the first and one is
// from the second, so neither takes it. Both keep their records through their lines, which is why
// recordOf can be used without a null check.
TEST(ObjectMeshes, AFaceOnAnotherObjectsPointBelongsToNeither)
{
    Scene s;
    const std::uint32_t a = s.point(0, 0), b = s.point(1, 0), c = s.point(1, 1), other = s.point(5, 5);
    const std::uint32_t first = s.object({s.line(a, b), s.line(b, c)}, "First");
    const std::uint32_t second = s.object({s.line(other, s.point(6, 6))}, "Second");
    s.face({a, b, other});
    // A face whose ids do not match its corners, and one of two points, are never taken.
    Face wrong;
    // Three corners but only two ids, so the face cannot be matched to points.
    wrong.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    wrong.cornerPointIds = {a, b};
    s.faces.push_back(wrong);
    const std::vector<ObjectMesh> meshes = s.meshes();
    EXPECT_TRUE(recordOf(meshes, first)->mesh.faces.empty());
    EXPECT_TRUE(recordOf(meshes, second)->mesh.faces.empty());
    // The conversion of a single object has to follow the same rule as the whole list.
    EXPECT_EQ(objectToModMesh(s.drawing, s.faces, first).faces.size(), 0u);
}

TEST(ObjectMeshes, OnlySelectedBringsNestedObjectsButNotHiddenOnes)
{
    Scene s;
    const std::uint32_t child = s.square("Child");
    // No entities and no points, just the child, so the group can have no record of its own.
    const std::uint32_t group = s.drawing.createObject({}, {}, "Group", {0, 0, 0}, nullptr, {child});
    ASSERT_NE(group, 0u);
    const std::uint32_t hidden = s.square("Hidden", 5);
    s.drawing.findObject(hidden)->f |= draw::kObjectHidden;
    std::unordered_set<std::uint32_t> only;
    // The nested objects get into the set through objectSubtree. The hidden square is then added
    // by name, to show that being selected does not override the hidden flag.
    for (std::uint32_t id : s.drawing.objectSubtree(group)) only.insert(id);
    only.insert(hidden);
    const std::vector<ObjectMesh> meshes = s.meshes(&only);
    ASSERT_EQ(meshes.size(), 1u) << "the group itself has no geometry of its own";
    EXPECT_EQ(meshes[0].id, std::int32_t(child));
}

TEST(ObjectMeshes, KeyFromModifierOrBlender)
{
    Scene s;
    const std::uint32_t mod = s.square("Mod");
    // The value gets an "m" in front, "v7" to "mv7", and the record becomes read-only.
    s.drawing.findObject(mod)->setAttr("_modof", "v7");
    const std::uint32_t emptyMod = s.square("EmptyMod", 3);
    // An empty value counts as no modifier, so the other attribute supplies the key, unchanged,
    // and the record stays editable.
    s.drawing.findObject(emptyMod)->setAttr("_modof", "");
    s.drawing.findObject(emptyMod)->setAttr("_blkey", "b0123456789ab");
    const std::vector<ObjectMesh> meshes = s.meshes();
    EXPECT_EQ(recordOf(meshes, mod)->key, "mv7");
    EXPECT_TRUE(recordOf(meshes, mod)->readOnly);
    EXPECT_EQ(recordOf(meshes, emptyMod)->key, "b0123456789ab");
    EXPECT_FALSE(recordOf(meshes, emptyMod)->readOnly);
}

TEST(ObjectMeshes, ColourRule)
{
    Scene s;
    const std::uint32_t byLayer = s.square("ByLayer");
    // The square's face is coloured by layer, so its own 1, 2, 3 is ignored and the colour of
    // Walls is used.
    std::strcpy(s.drawing.findObject(byLayer)->li, "Walls");
    const std::uint32_t a = s.point(3, 0), b = s.point(4, 0), c = s.point(4, 1);
    // Not by layer: the face's own colour becomes the record's.
    s.face({a, b, c}, false, {9, 8, 7, 255});
    const std::uint32_t own = s.object({s.line(a, b), s.line(b, c), s.line(c, a)}, "Own");
    const std::uint32_t unknownLayer = s.square("Unknown", 6);
    draw::Object* u = s.drawing.findObject(unknownLayer);
    std::strcpy(u->li, "NoSuchLayer");
    // The layer is not in the table, so the object's own colour is the fallback.
    u->rgba = {50, 60, 70, 255};
    const std::vector<ObjectMesh> meshes = s.meshes();
    EXPECT_EQ(recordOf(meshes, byLayer)->rgba, (MeshRgba{200, 0, 0, 255}));
    EXPECT_EQ(recordOf(meshes, own)->rgba, (MeshRgba{9, 8, 7, 255}));
    EXPECT_EQ(recordOf(meshes, unknownLayer)->rgba, (MeshRgba{50, 60, 70, 255}));
}

TEST(ObjectMeshes, StampFollowsWhatGoesOut)
{
    Scene s;
    const std::uint32_t a = s.square("A");
    const std::uint32_t b = s.square("B");  // the same geometry, another id
    // Builds all the records anew on each call, so every edit made in between is seen.
    const auto stampOf = [&](std::uint32_t id) { return recordOf(s.meshes(), id)->stamp; };
    const std::uint64_t original = stampOf(a);
    // The name is part of the stamp, so "B" has to become "A" before the two can agree.
    s.drawing.findObject(b)->nm[0] = 'A';
    EXPECT_EQ(stampOf(b), original) << "equal objects, whatever their ids";

    // Moves the drawing's point and not the copy held by the face; the stamp has to follow the
    // point.
    draw::DrawPoint* corner = s.drawing.findPoint(s.faces[0].cornerPointIds[1]);
    corner->p.x += 0.4e-6;  // it sits on a whole micrometre: under half of one keeps the stamp
    EXPECT_EQ(stampOf(a), original);
    // Now 0.6 micrometres from the start, which rounds to the next whole one. Taking the 0.6 off
    // again must restore the stamp: it depends on the content alone and does not count edits.
    corner->p.x += 0.2e-6;
    EXPECT_NE(stampOf(a), original);
    corner->p.x -= 0.6e-6;
    ASSERT_EQ(stampOf(a), original);

    std::strcpy(s.drawing.findObject(a)->nm, "Renamed");
    EXPECT_NE(stampOf(a), original);
    // Each change is undone before the next, so every comparison tests one property.
    std::strcpy(s.drawing.findObject(a)->nm, "A");
    std::strcpy(s.drawing.findObject(a)->li, "Walls");
    EXPECT_NE(stampOf(a), original);
    std::strcpy(s.drawing.findObject(a)->li, "");
    // The face now shows its own 1, 2, 3 instead of the layer's 10, 20, 30, with the geometry
    // unchanged.
    s.faces[0].colourByLayer = 0;
    EXPECT_NE(stampOf(a), original);
}

}  // namespace
}  // namespace zelt
